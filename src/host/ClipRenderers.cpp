/*
 * Each clip handle maps to one shared renderer in a table that holds at most mostClips entries,
 * all guarded by one mutex. Every lookup or placement takes the next value of the shared `uses`
 * counter, so `lastUse` rises with recency. `place` uses those values to evict the least recently
 * used entry once the table is full. An evicted renderer is moved into the caller's `givenUp`,
 * which is declared before the lock and so is released only after the lock is.
 */
#include "host/ClipRenderers.h"

#include <algorithm>
#include <utility>

namespace torvik {

std::shared_ptr<ClipRenderer> ClipRenderers::of(const void* clip)
{
    // A renderer given up here is destroyed (its planes freed, its helper
    // joined) after the lock is let go, so other clips' calls do not wait.
    std::shared_ptr<ClipRenderer> givenUp;
    std::lock_guard lock(mutex);
    const auto known = std::find_if(entries.begin(), entries.end(), [clip](const Entry& e) { return e.clip == clip; });
    if (known != entries.end()) {
        // The fresh counter value marks this clip as the most recently used, so `place` will evict
        // it last.
        known->lastUse = ++uses;
        return known->renderer;
    }
    auto renderer = std::make_shared<ClipRenderer>();
    Entry& entry = place(clip, givenUp);
    entry.renderer = renderer;
    return renderer;
}

void ClipRenderers::share(const void* from, const void* to)
{
    std::shared_ptr<ClipRenderer> givenUp;
    std::lock_guard lock(mutex);
    const auto source = std::find_if(entries.begin(), entries.end(), [from](const Entry& e) { return e.clip == from; });
    // An unknown `from`, or `from` equal to `to`, leaves every entry as it was.
    if (source == entries.end() || from == to)
        return;
    std::shared_ptr<ClipRenderer> renderer = source->renderer;
    const auto known = std::find_if(entries.begin(), entries.end(), [to](const Entry& e) { return e.clip == to; });
    if (known != entries.end()) {
        // The renderer `to` held before goes into `givenUp`, so it is released after the lock, as
        // in `of`.
        givenUp = std::exchange(known->renderer, std::move(renderer));
        known->lastUse = ++uses;
        return;
    }
    place(to, givenUp).renderer = std::move(renderer);
}

std::size_t ClipRenderers::size() const
{
    std::lock_guard lock(mutex);
    return entries.size();
}

ClipRenderers::Entry& ClipRenderers::place(const void* clip, std::shared_ptr<ClipRenderer>& givenUp)
{
    if (entries.size() < mostClips) {
        entries.push_back({clip, nullptr, ++uses});
        return entries.back();
    }
    // Example: with eight entries last used at 3 to 10, the entry used at 3 is replaced, and its
    // renderer moves into `givenUp`.
    Entry& oldest = *std::min_element(entries.begin(), entries.end(),
                                      [](const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; });
    givenUp = std::move(oldest.renderer);
    oldest = {clip, nullptr, ++uses};
    return oldest;
}

} // namespace torvik

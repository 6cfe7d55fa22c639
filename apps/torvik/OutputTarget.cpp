/*
 * Turns an output name into an OutputTarget and answers questions about it from a constant table
 * of formats and their encoders. parseOutputTarget first classifies the name, as a %d frame
 * pattern that must name .png files or else by its lower-cased extension, and then checks the
 * codec through codecOf. For sequences, findConversions validates a pattern, sequenceFileName
 * formats one file name, and sequenceNumberOf inverts it by parsing and then checking the round
 * trip. existingSequenceNumbers uses that inverse to scan the folder.
 */
#include "OutputTarget.h"

#include "Errors.h"

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/pixfmt.h>
}

#include <algorithm>
#include <cctype>
#include <charconv>
#include <iterator>

namespace torvik::cli {
namespace {

// begin is the index of the %, end is one past the d, and width is the padding digits' value.
struct Conversion {
    std::size_t begin = 0;
    std::size_t end = 0;
    int width = 0;
};

// The one %d of a pattern; count is how many the name holds, -1 when it
// holds a % that is neither %d, %0Nd nor %%.
int findConversions(std::string_view name, Conversion& found)
{
    int count = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '%')
            continue;
        // %% is a literal percent and is skipped.
        if (i + 1 < name.size() && name[i + 1] == '%') {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        int width = 0;
        // At most two width digits are read: in %04d the loop stops at d with width 4, while %123d
        // reaches '3' where a d is expected and is refused.
        while (j < name.size() && std::isdigit(static_cast<unsigned char>(name[j])) && j - i <= 2)
            width = width * 10 + (name[j++] - '0');
        // A trailing % or a % without d ends the scan with -1 at once, whatever was counted
        // before.
        if (j >= name.size() || name[j] != 'd')
            return -1;
        found = {i, j + 1, width};
        ++count;
        i = j;
    }
    return count;
}

std::string lowerExtension(const std::filesystem::path& path)
{
    std::string extension = path.extension().string();
    // The cast to unsigned char keeps tolower away from negative values.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension;
}

// In each table the first row is the default; rows that omit the last two fields get no deep
// format and 8 bits.
constexpr CodecChoice movCodecs[] = {
    {"prores_ks", AV_PIX_FMT_YUVA444P10LE, true, false, AV_PIX_FMT_YUVA444P10LE, 10},
    {"libx264", AV_PIX_FMT_YUV420P, false, false},
};
constexpr CodecChoice webmCodecs[] = {
    {"libvpx-vp9", AV_PIX_FMT_YUVA420P, true, false},
    {"libvpx", AV_PIX_FMT_YUVA420P, true, false},
};
constexpr CodecChoice mkvCodecs[] = {
    {"ffv1", AV_PIX_FMT_BGRA, true, true, AV_PIX_FMT_GBRAP16LE, 16},
    {"libx264", AV_PIX_FMT_YUV420P, false, false},
    {"libvpx-vp9", AV_PIX_FMT_YUVA420P, true, false},
};
constexpr CodecChoice mp4Codecs[] = {
    {"libx264", AV_PIX_FMT_YUV420P, false, false},
    {"libx265", AV_PIX_FMT_YUV420P, false, false, AV_PIX_FMT_YUV420P10LE, 10},
};
constexpr CodecChoice gifCodecs[] = {{"gif", AV_PIX_FMT_PAL8, false, false}};
constexpr CodecChoice pngCodecs[] = {{"png", AV_PIX_FMT_RGBA, true, true, AV_PIX_FMT_RGBA64BE, 16}};

// Opus through libopus where the libraries have it: FFmpeg's own encoder
// is experimental.
constexpr const char* aac[] = {"aac"};
// Tried in order: the first encoder the libraries have is used.
constexpr const char* opus[] = {"libopus", "opus"};
constexpr const char* flac[] = {"flac"};

// png and pngSequence share ".png"; parseTarget skips pngSequence when matching extensions, so a
// plain .png name is a single picture.
constexpr OutputFormat formats[] = {
    {OutputKind::mov, ".mov", movCodecs, aac, AV_CODEC_ID_MOV_TEXT},
    {OutputKind::webm, ".webm", webmCodecs, opus, AV_CODEC_ID_WEBVTT},
    {OutputKind::mkv, ".mkv", mkvCodecs, flac, AV_CODEC_ID_SUBRIP},
    {OutputKind::mp4, ".mp4", mp4Codecs, aac, AV_CODEC_ID_MOV_TEXT},
    {OutputKind::gif, ".gif", gifCodecs, {}, AV_CODEC_ID_NONE},
    {OutputKind::png, ".png", pngCodecs, {}, AV_CODEC_ID_NONE},
    {OutputKind::pngSequence, ".png", pngCodecs, {}, AV_CODEC_ID_NONE},
};

OutputTarget parseTarget(const std::string& name);

} // namespace

const OutputFormat& outputFormat(OutputKind kind)
{
    // Every OutputKind value has a row here, so the search always finds one.
    return *std::find_if(std::begin(formats), std::end(formats),
                         [kind](const OutputFormat& format) { return format.kind == kind; });
}

const CodecChoice& codecOf(const OutputTarget& target)
{
    // An empty codec takes the first choice; otherwise only an exact name matches.
    for (const CodecChoice& choice : outputFormat(target.kind).codecs)
        if (target.codec.empty() || target.codec == choice.codec)
            return choice;
    throw UsageError("--codec " + target.codec + ": " + target.path.filename().string() + " takes " +
                     codecList(target.kind));
}

std::string codecList(OutputKind kind)
{
    std::string list;
    for (const CodecChoice& choice : outputFormat(kind).codecs) {
        list += list.empty() ? "" : ", ";
        list += choice.codec;
    }
    const std::size_t last = list.rfind(", ");
    // The last ", " becomes " or ", so "ffv1, libx264, libvpx-vp9" reads "ffv1, libx264 or
    // libvpx-vp9"; a single name stays as it is.
    return last == std::string::npos ? list : list.substr(0, last) + " or " + list.substr(last + 2);
}

OutputTarget parseOutputTarget(const std::string& name, const std::string& codec)
{
    OutputTarget target = parseTarget(name);
    target.codec = codec;
    // Called only so that an unknown --codec throws here; the choice itself is discarded.
    codecOf(target);
    return target;
}

namespace {

OutputTarget parseTarget(const std::string& name)
{
    OutputTarget target{name, OutputKind::png, {}};
    Conversion conversion;
    const int conversions = findConversions(name, conversion);
    const std::string extension = lowerExtension(target.path);
    if (conversions < 0 || conversions > 1)
        throw UsageError("output " + name + ": a frame pattern holds one %d (or %04d and the like); " +
                         "write any other % as %%");
    if (conversions == 1) {
        // The file name starts at name.size() minus its length, so in "out_%d/shot.png" the % at 4
        // lies before 7 and is refused.
        if (conversion.begin < name.size() - target.path.filename().string().size())
            throw UsageError("output " + name + ": the %d of a frame pattern belongs in the file name, not a folder");
        if (extension != ".png")
            throw UsageError("output " + name + ": a frame pattern must name .png files, such as shot_%04d.png");
        target.kind = OutputKind::pngSequence;
        return target;
    }
    // A name without a pattern is a single file.
    for (const OutputFormat& format : formats) {
        if (format.kind != OutputKind::pngSequence && extension == format.extension) {
            target.kind = format.kind;
            return target;
        }
    }
    throw UsageError("output " + name +
                     ": cannot tell the format from its name; use .mov, .webm, .mkv, .mp4, .gif, .png "
                     "or a pattern of .png files such as shot_%04d.png");
}

} // namespace

bool keepsAlpha(const OutputTarget& target) { return codecOf(target).alpha; }

std::string deeperChoices(const OutputTarget& target)
{
    const CodecChoice& chosen = codecOf(target);
    // The first encoder of the same format that keeps more bits wins: mp4's default libx264 at 8
    // points to libx265 at 10.
    for (const CodecChoice& choice : outputFormat(target.kind).codecs)
        if (choice.deepBits > chosen.deepBits)
            return std::string("--codec ") + choice.codec + " keeps up to " + std::to_string(choice.deepBits) + " bits";
    if (chosen.deepBits >= 16)
        return {};
    // With nothing deeper in the format, prores_ks at 10 points to .mkv, while an 8-bit webm
    // encoder gets both suggestions.
    return chosen.deepBits >= 10 ? ".mkv keeps 16 bits" : ".mov keeps up to 10 bits, .mkv 16";
}

std::string sequenceFileName(std::string_view pattern, long long number)
{
    std::string name;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            name += pattern[i];
            continue;
        }
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            name += '%';
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        std::size_t width = 0;
        // Any number of width digits is read, and the character after them is skipped as the
        // conversion's d.
        while (j < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[j])))
            width = width * 10 + std::size_t(pattern[j++] - '0');
        std::string digits = std::to_string(number < 0 ? -number : number);
        if (digits.size() < width)
            digits.insert(0, width - digits.size(), '0');
        // The magnitude is padded before the sign goes in, so -5 with %04d gives "-0005".
        if (number < 0)
            digits.insert(0, 1, '-');
        name += digits;
        i = j; // the 'd'
    }
    return name;
}

std::optional<long long> sequenceNumberOf(std::string_view pattern, std::string_view fileName)
{
    Conversion conversion;
    if (findConversions(pattern, conversion) != 1)
        return std::nullopt;
    // The text before the number is the pattern's, with %% as one %.
    const std::string before = sequenceFileName(pattern.substr(0, conversion.begin), 0);
    if (fileName.substr(0, before.size()) != before)
        return std::nullopt;
    std::size_t end = before.size();
    // An optional minus and then digits are taken; if no digit follows the prefix, end stays at
    // before.size() and the name is rejected.
    if (end < fileName.size() && fileName[end] == '-')
        ++end;
    while (end < fileName.size() && std::isdigit(static_cast<unsigned char>(fileName[end])))
        ++end;
    long long number = 0;
    const char* first = fileName.data() + before.size();
    if (std::from_chars(first, fileName.data() + end, number).ptr != fileName.data() + end || end == before.size())
        return std::nullopt;
    // The round trip rejects other paddings or suffixes: with shot_%04d.png, "shot_12.png" parses
    // as 12 but formats as "shot_0012.png".
    if (sequenceFileName(pattern, number) != fileName)
        return std::nullopt;
    return number;
}

std::vector<long long> existingSequenceNumbers(const std::filesystem::path& pattern)
{
    // A pattern without a folder is looked up in the working folder.
    const std::filesystem::path folder = pattern.parent_path().empty() ? "." : pattern.parent_path();
    const std::string filePattern = pattern.filename().string();
    std::vector<long long> numbers;
    std::error_code error;
    // An error stops the scan quietly with the numbers found so far, so an unreadable folder gives
    // an empty list.
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        if (const std::optional<long long> number = sequenceNumberOf(filePattern, entry->path().filename().string()))
            numbers.push_back(*number);
    }
    // Directory order is unspecified, hence the sort.
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

} // namespace torvik::cli

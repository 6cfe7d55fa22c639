#pragma once

// Two lanes of work for the per-pixel stages: the calling thread and one
// helper that sleeps between jobs. The helper is started on first
// use and only where the machine has a second core; a copy of its owner
// starts its own.

#include <functional>
#include <memory>

namespace torvik::optimised {

// Runs work(lane, laneCount) once for each lane it has at hand, as
// Lanes::run does: work(0, 2) and work(1, 2) at once or in turn, or work(0, 1).
using Share = std::function<void(const std::function<void(int, int)>&)>;

class Lanes {
  public:
    Lanes();
    Lanes(const Lanes&);
    Lanes& operator=(const Lanes&);
    ~Lanes();

    // Run work(lane, laneCount) for every lane and return when all are done.
    // laneCount is 1 or 2; a lane's share must not touch another's bytes.
    // What a lane throws is thrown here once both are done (the calling
    // lane's first). Work must not run lanes itself.
    void run(const std::function<void(int, int)>& work);

    // How many lanes run would use: 2 where a helper runs or can be started.
    int count();

    // Use the calling thread alone from now on.
    void useOneLane() { oneLane = true; }
    // Lanes that are the calling thread alone.
    static Lanes alone();

  private:
    struct Helper;
    std::unique_ptr<Helper> helper;
    bool oneLane = false;
};

} // namespace torvik::optimised

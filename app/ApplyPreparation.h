#pragma once
// The working memory and the random draws of the next Apply, got ready on a
// thread of its own while the user looks at a picture just opened. Fresh
// memory costs its first user a fault per page, and the draws take about
// half of the pass: made ready here, the first Apply after an open takes no
// longer than the later ones. What is got ready is only used where it is
// exactly what the pass would make (the pass checks the picture's size and
// the random state), so the result is the same byte for byte either way.

#include "effect/RandomSource.h"

#include "platform/1-core/TaskRunner.h"

#include <memory>

class CSkinEffectRun;

class CApplyPreparation {
public:
    CApplyPreparation();
    // Waits for the preparation under way.
    ~CApplyPreparation();
    CApplyPreparation(const CApplyPreparation&) = delete;
    CApplyPreparation& operator=(const CApplyPreparation&) = delete;

    // Drops what was ready before and starts getting ready an Apply to a
    // picture of width x height pixels from this random state. Nothing is
    // done for a size without pixels, where the memory would take more than
    // half of what the system has available (IsWorthBringingIn), or where no
    // thread can be had; the Apply then takes its memory as it runs.
    void Start(int width, int height, const CRandomSourceState& state);
    // What has been got ready, once the thread is done with it (waiting for
    // it); null where nothing is. Taken once: the next call gives null.
    std::unique_ptr<CSkinEffectRun> Take();
    // Stops the preparation under way, as soon as it can, and frees what it
    // got ready.
    void Drop();
    // True from a Start that got under way until the next Take or Drop.
    bool IsStarted() const { return m_pRun != nullptr; }

private:
    std::unique_ptr<CSkinEffectRun> m_pRun;
    CBackgroundTask m_task;
};

/*
 * Implements the platform's main-thread dispatcher interface with Qt; work posted while no
 * application object exists is dropped.
 */
#pragma once
// The main-thread dispatcher over Qt's event loop.

#include "platform/dispatch/Dispatcher.h"

class TQtDispatcher final : public platform::TMainThreadDispatcher {
public:
    void Post(std::function<void()> fn) override;
    void PostDelayed(std::function<void()> fn, std::chrono::milliseconds delay) override;
    void ProcessMessages() override;
    [[nodiscard]] bool IsMainThread() const override;
};

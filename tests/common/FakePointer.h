#pragma once
// The pointer of the X server named by DISPLAY moved and its buttons pressed as a user's hand would, through
// the server's XTEST extension: the program under test sees real device events (motion, press, release),
// also while it holds a pointer grab, as during a drag.

#include <memory>

class TFakePointer {
public:
    TFakePointer();
    ~TFakePointer();
    TFakePointer(const TFakePointer&) = delete;
    TFakePointer& operator=(const TFakePointer&) = delete;

    // The server was reached and has XTEST.
    [[nodiscard]] bool Ready() const;
    // To a place on the screen, in screen coordinates.
    void MoveTo(int x, int y);
    void Press(unsigned button = 1);
    void Release(unsigned button = 1);

private:
    struct TLib;
    std::unique_ptr<TLib> m_lib;
    void* m_display = nullptr;
};

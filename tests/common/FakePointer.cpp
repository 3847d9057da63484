/*
 * Drives the X server's pointer through XTEST, with Xlib and the XTEST library loaded at run time
 * by dlopen and six functions looked up by name. TLib owns the library handles and function
 * pointers; TFakePointer owns the display connection. When a library, a symbol, the display or the
 * extension is missing, Ready is false and every pointer call returns without doing anything.
 */
#include "tests/common/FakePointer.h"

#include <dlfcn.h>

// Xlib and its XTEST client library as the system has them; no headers needed for five calls.
struct TFakePointer::TLib {
    void* X11 = dlopen("libX11.so.6", RTLD_NOW);
    void* Xtst = dlopen("libXtst.so.6", RTLD_NOW);
    void* (*OpenDisplay)(const char*) = nullptr;
    int (*CloseDisplay)(void*) = nullptr;
    int (*Sync)(void*, int) = nullptr;
    int (*QueryExtension)(void*, int*, int*, int*, int*) = nullptr;
    int (*FakeMotion)(void*, int, int, int, unsigned long) = nullptr;
    int (*FakeButton)(void*, unsigned, int, unsigned long) = nullptr;

    TLib()
    {
        // With either library missing, every function pointer stays null, so Loaded is false.
        if (!X11 || !Xtst)
            return;
        Load(X11, OpenDisplay, "XOpenDisplay");
        Load(X11, CloseDisplay, "XCloseDisplay");
        Load(X11, Sync, "XSync");
        Load(Xtst, QueryExtension, "XTestQueryExtension");
        Load(Xtst, FakeMotion, "XTestFakeMotionEvent");
        Load(Xtst, FakeButton, "XTestFakeButtonEvent");
    }
    ~TLib()
    {
        if (Xtst)
            dlclose(Xtst);
        if (X11)
            dlclose(X11);
    }
    [[nodiscard]] bool Loaded() const
    {
        // All six must resolve, since the methods call them without further checks.
        return OpenDisplay && CloseDisplay && Sync && QueryExtension && FakeMotion && FakeButton;
    }
    template <typename F> static void Load(void* lib, F& f, const char* name)
    {
        f = reinterpret_cast<F>(dlsym(lib, name));
    }
};

TFakePointer::TFakePointer()
    : m_lib(std::make_unique<TLib>())
{
    if (!m_lib->Loaded())
        return;
    m_display = m_lib->OpenDisplay(nullptr);
    int event = 0, error = 0, major = 0, minor = 0;
    // A display without XTEST is closed at once, so a non-null m_display means the server was
    // reached and has the extension.
    if (m_display && !m_lib->QueryExtension(m_display, &event, &error, &major, &minor)) {
        m_lib->CloseDisplay(m_display);
        m_display = nullptr;
    }
}

TFakePointer::~TFakePointer()
{
    if (m_display)
        m_lib->CloseDisplay(m_display);
}

bool TFakePointer::Ready() const
{
    return m_display != nullptr;
}

void TFakePointer::MoveTo(int x, int y)
{
    if (!m_display)
        return;
    // Screen -1 means the current screen and the last 0 is no delay; XSync then waits until the
    // server has processed the request, so the event is in place before the test goes on.
    m_lib->FakeMotion(m_display, -1, x, y, 0);
    m_lib->Sync(m_display, 0);
}

void TFakePointer::Press(unsigned button)
{
    if (!m_display)
        return;
    // The third argument is 1 for a press and 0 for a release.
    m_lib->FakeButton(m_display, button, 1, 0);
    m_lib->Sync(m_display, 0);
}

void TFakePointer::Release(unsigned button)
{
    if (!m_display)
        return;
    m_lib->FakeButton(m_display, button, 0, 0);
    m_lib->Sync(m_display, 0);
}

#pragma once
// The window a view draws into, as the view logic sees it: the desktop program makes the
// window's OpenGL context current around work that needs it outside painting (picking).

class ViewSurface {
public:
    virtual ~ViewSurface() = default;
    virtual bool MakeCurrent() = 0;  // false when the window has no context yet
    virtual void DoneCurrent() = 0;
};

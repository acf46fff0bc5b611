#pragma once

#include <QPoint>

#include <functional>
#include <memory>

class QScreen;
class QWindow;

namespace velkarin {

// How the search panel's window lives on this desktop: whether it is placed
// by us or by the compositor, whether it covers the output with the panel
// drawn inside it, which role its surface takes and how it is moved. The
// panel asks these questions and never which compositor it runs on; a new
// desktop is one new strategy and one line in create().
class PanelSurface
{
public:
    // Who moves the window on a drag of its background.
    enum class Drag {
        // The window moves itself (X11; where the window manager's own move
        // would grab the keyboard and deactivate the panel).
        Itself,
        // The compositor moves it (Wayland clients cannot place themselves).
        ByCompositor,
    };

    virtual ~PanelSurface();

    // The strategy for this session's window system and compositor.
    static std::unique_ptr<PanelSurface> create();

    // The window covers the whole output, transparent, and the panel is drawn
    // where we place it inside; the window is let go while hidden.
    virtual bool coversOutput() const { return false; }

    // All of a covering window takes input: a click beside the panel lands on
    // it (and means the user is done) instead of on what lies beneath.
    virtual bool takesInputEverywhere() const { return false; }

    virtual Drag drag() const { return Drag::ByCompositor; }

    // Whether the hidden `window` can be shown again on `screen`; if not, the
    // panel lets it go and makes a new one (a layer surface keeps the output
    // it was made for).
    virtual bool canReuse(const QWindow *window, const QScreen *screen) const;

    // Whether each new window needs giveRole() before its first show.
    virtual bool needsRole() const { return false; }
    // Gives a new, not yet shown `window` its role.
    virtual void giveRole(QWindow *window);

    // The window was just shown at `position` (global coordinates).
    virtual void shown(QWindow *window, const QPoint &position);

    // The window is about to hide; its surface still exists.
    virtual void hiding(QWindow *window);

    // Runs `then` once a URL just opened from the shown `window` has gone to
    // the browser; at once where nothing is waited for.
    virtual void afterHandOver(QWindow *window, const std::function<void()> &then);

protected:
    PanelSurface() = default;
};

} // namespace velkarin

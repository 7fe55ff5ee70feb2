#pragma once

#include <QString>

class QWidget;

// The installer's windows are laid out in pixels at 100 % display scale; these
// helpers make them follow the display's actual scale.

// Makes every window follow its monitor's scale: Qt multiplies geometry, fonts
// and painting by the monitor's scale factor. On Windows that is the monitor's
// DPI over 96, kept exact (125 % stays 1.25 instead of becoming 1); on Linux
// the desktop's, as exactly: Xft.dpi over 96, or what QT_SCREEN_SCALE_FACTORS
// or QT_SCALE_FACTOR say. Pictures with a
// twice-as-large twin are drawn from the twin where that is sharper. Call it
// before the application object is made.
void enableDisplayScaling();

// The file to draw for a picture on a display of the given scale: above 1, the
// picture's twice-as-large twin "<name>@2x.<ext>" when there is one, else the
// picture itself. *pictureScale (when given) receives 2 or 1 accordingly.
QString pictureForScale(const QString &path, qreal scale, qreal *pictureScale = nullptr);

// Moves a top-level window, without resizing it, back inside the work area of
// its screen (the screen less its task bars). A window larger than the work
// area keeps its top-left corner inside, so its title band stays reachable.
void keepInsideWorkArea(QWidget *window);

// Keeps the wizard window's backdrop (the form's border image, back.png) as
// sharp as the display: whenever the window shows on a display scaled above
// 100 %, its style sheet gets a rule that draws the twice-as-large picture
// instead, and loses it again at 100 %. The border image's kept edges are cut
// in the picture's own pixels, so the large picture needs its own cuts, twice
// as wide; that is why it is not picked up by Qt's automatic "@2x" lookup and
// has a name of its own (back-2x.png). Call once the form has been applied.
void followDisplayScale(QWidget *window);

#pragma once

class QWidget;

namespace keywell {

// Screen readers walk the accessibility tree down from each window. The root embedded in the
// zoom view is a window of its own without a native window, so nothing would lead to it; this
// makes it the zoom view's child (and the view its parent), so its controls are found by their
// names as before. Safe to call more than once.
void installOlvaZoomAccessibility();
// Called once root is embedded: an interface made for it before (widgets announce themselves
// while they are built) still names the application as its parent, so it is made again.
void adoptEmbeddedRoot(QWidget* root);

} // namespace keywell

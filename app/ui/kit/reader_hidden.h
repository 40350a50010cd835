#pragma once

class QWidget;

namespace meridale {

/// Keeps `decoration` and everything in it out of what screen readers see: a picture that only
/// looks like a control. Its parent must be a plain QWidget that no reader has asked about yet.
void hideFromReaders(QWidget* decoration);

}  // namespace meridale

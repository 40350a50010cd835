#pragma once

#include <QRgb>

namespace meridale {

// A colour as hue (degrees), chroma and tone (L*, 0 to 100) in the CAM16-based
// space of the Material dynamic-colour algorithm, under its default viewing
// conditions. Tone is exact; chroma is cut to what sRGB can show at that hue and tone.
class Hct {
 public:
  static Hct fromArgb(QRgb argb);
  // The sRGB colour nearest to the request; for unreachable chroma, the most
  // colourful one with that hue and tone.
  static Hct from(double hue, double chroma, double tone);

  double hue() const { return m_hue; }
  double chroma() const { return m_chroma; }
  double tone() const { return m_tone; }
  QRgb toArgb() const { return m_argb; }

 private:
  double m_hue = 0, m_chroma = 0, m_tone = 0;
  QRgb m_argb = 0xff000000;
};

// All tones of one hue and chroma, as the colour schemes take them.
class TonalPalette {
 public:
  TonalPalette(double hue, double chroma) : m_hue(hue), m_chroma(chroma) {}
  static TonalPalette fromArgb(QRgb argb);

  // The opaque colour of this palette at `tone` (0 black to 100 white).
  QRgb tone(double tone) const { return Hct::from(m_hue, m_chroma, tone).toArgb(); }
  double hue() const { return m_hue; }
  double chroma() const { return m_chroma; }

 private:
  double m_hue, m_chroma;
};

}  // namespace meridale

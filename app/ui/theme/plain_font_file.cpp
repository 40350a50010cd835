/*
 * Makes Qt use a family's plain font file where web copies are installed beside it.
 * preferPlainFontFile gets the family's files from fontconfig, picks the first plain one and
 * registers it as an application font. It does nothing when there is no such mix.
 */
#include "app/ui/theme/plain_font_file.h"

#include <fontconfig/fontconfig.h>

#include <QFontDatabase>
#include <algorithm>

#include "packages/vell_logger/vell_logger.h"

namespace meridale {

namespace {

bool isWebFont(const QString& file) {
  return file.endsWith(".woff", Qt::CaseInsensitive) ||
         file.endsWith(".woff2", Qt::CaseInsensitive);
}

// The files fontconfig lists for `family`.
QStringList filesOf(const QString& family) {
  QStringList files;
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
  if (pattern && objects &&
      FcPatternAddString(pattern, FC_FAMILY,
                         reinterpret_cast<const FcChar8*>(family.toUtf8().constData()))) {
    if (FcFontSet* fonts = FcFontList(nullptr, pattern, objects)) {
      for (int i = 0; i < fonts->nfont; ++i) {
        // The string belongs to the pattern and dies with the font set, so it is copied into a
        // QString before FcFontSetDestroy.
        FcChar8* file = nullptr;
        if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) == FcResultMatch && file)
          files << QString::fromUtf8(reinterpret_cast<const char*>(file));
      }
      FcFontSetDestroy(fonts);
    }
  }
  if (objects) FcObjectSetDestroy(objects);
  if (pattern) FcPatternDestroy(pattern);
  return files;
}

// Only a type for the logger's template argument.
struct PlainFontFile {};

}  // namespace

QString plainFileBesideWebCopies(const QStringList& files) {
  // Without a web copy there is nothing to override: {a.ttf} gives an empty string, as does
  // {a.woff2}, while {a.woff2, a.ttf} gives a.ttf.
  if (std::none_of(files.begin(), files.end(), isWebFont)) return {};
  const auto plain = std::find_if_not(files.begin(), files.end(), isWebFont);
  return plain == files.end() ? QString() : *plain;
}

void preferPlainFontFile(const QString& family) {
  const QString file = plainFileBesideWebCopies(filesOf(family));
  if (file.isEmpty()) return;
  // Qt keeps the file registered last for a face: the system's fonts are listed first.
  QFontDatabase::families();
  if (QFontDatabase::addApplicationFont(file) < 0)
    VellLogger::warning<PlainFontFile>("Could not register the font file " + file.toStdString() +
                                       "; its web copy is used.");
}

}  // namespace meridale

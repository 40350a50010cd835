#pragma once

#include <QList>
#include <QString>

namespace meridale {

/// One author of the application as the about page lists them.
struct AboutAuthor {
  QString name;
  QString pictureUrl;
  QString website;
};

/// The about page's outside addresses and people, set at build time; an empty address leaves
/// its link out.
struct AboutLinks {
  QString makerWebsite;
  QList<AboutAuthor> authors;
  QString contactEmail;
  QString discord;
  QString bluesky;
  QString x;
  /// The origin of the "/privacy-policy" and "/terms-and-conditions" pages.
  QString productWebsite;

  /// This build's values, each overridable by the environment variable of its name.
  static AboutLinks deployed();
  /// "name|picture|website" entries separated by ";", as MERIDALE_ABOUT_AUTHORS holds them;
  /// entries without a name are skipped.
  static QList<AboutAuthor> parseAuthors(const QString& text);
};

}  // namespace meridale

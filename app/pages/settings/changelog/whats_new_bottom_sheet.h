#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <random>

#include "packages/core/changelog.h"

class QScrollArea;
class QGraphicsOpacityEffect;

namespace meridale {

class Box;
class ChangelogMarkdownView;
class Sky;

/// A changelog as a sheet: a header bar pinned over scrolling content of a sky card for 19 June
/// 2025 at an hour drawn from the changelog's date, the release date and the notes, which fade
/// out as they scroll under the header.
class WhatsNewBottomSheet : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kContentInset = 72;
  static constexpr int kSkyHeight = 150;
  static constexpr double kSkyRadius = 16;
  static constexpr int kCloseSize = 40;
  static constexpr int kBodyInset = 24;

  /// `settings` is the open "settings" box (digits and clock of the release date); the theme
  /// and language are those above `context`, where the sheet opens.
  WhatsNewBottomSheet(Box& settings, Changelog changelog, const QWidget* context,
                      QWidget* parent = nullptr);
  ~WhatsNewBottomSheet() override;

  /// Opens the sheet of `changelog` over `context`; completes when it is closed.
  static QCoro::Task<> show(QWidget* context, Box& settings, Changelog changelog);

  /// The first hour from 0 to 23 that a 64-bit Mersenne twister seeded with `date` in
  /// microseconds since the epoch draws: the same date always gives the same hour.
  static int randomHourFor(const QDateTime& date);

  const Changelog& changelog() const { return m_changelog; }
  /// The sky's hour, drawn on first use and kept while the sheet is shown.
  int randomHour();
  Sky* sky() const { return m_sky; }
  QWidget* releasedOnLabel() const { return m_releasedOn; }
  ChangelogMarkdownView* notes() const { return m_notes; }
  QScrollArea* scrollArea() const { return m_scroll; }
  QWidget* headerBar() const { return m_header; }
  QWidget* closeButton() const { return m_close; }

  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* buildSkyCard(const QWidget* context);
  void placeFade();

  Changelog m_changelog;
  std::optional<std::mt19937_64> m_random;
  std::optional<int> m_randomHour;
  QScrollArea* m_scroll;
  QWidget* m_content;
  QWidget* m_header;
  QWidget* m_close = nullptr;
  Sky* m_sky = nullptr;
  QWidget* m_releasedOn = nullptr;
  ChangelogMarkdownView* m_notes = nullptr;
  QPointer<QGraphicsOpacityEffect> m_fade;
};

}  // namespace meridale

#pragma once

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QTest>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QWidget>

#include "app/l10n/app_locale.h"
#include "app/l10n/localization_scope.h"
#include "app/services/app_manager/tests/app_manager_fixture.h"
#include "app/ui/images/image_cache.h"
#include "app/ui/overlay/overlay_host.h"
#include "app/ui/sheets/modal_entry.h"
#include "app/ui/sheets/snack_bar.h"
#include "app/ui/sheets/stupid_bottom_sheet.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/core/contact_link.h"
#include "packages/core/github_link.h"
#include "packages/core/timezone_model.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/animation_clock.h"
#include "platform/document_store/document_snapshot.h"

// The central store signed in as u1 from its cache, and a shown window in the light theme
// and English on a hand-driven clock, with a page that sheets open over.
namespace meridale::editors_test {

using namespace app_manager_test;

inline Entity person(const std::string& id, std::optional<std::string> name = std::nullopt,
                     Associations links = {}, std::optional<std::string> photoUrl = std::nullopt) {
  return Entity(
      id, "u1", {{"u1", Role::admin}}, std::make_shared<TimezoneModel>("Europe/Paris"),
      {.name = std::move(name), .photoUrl = std::move(photoUrl), .associations = std::move(links)});
}

inline AssociationPtr contact(std::string name, std::optional<std::string> photo = std::nullopt) {
  return std::make_shared<ContactLink>("c-" + name, std::move(name), std::move(photo),
                                       ContactPlatformOrigin::iOS);
}

inline AssociationPtr github(std::string name) {
  return std::make_shared<GithubLink>("g-" + name, name, std::nullopt, name);
}

class EditorsTest : public AppManagerTest {
 protected:
  explicit EditorsTest(TagSlots tags = {}, std::vector<Entity> shared = {}) {
    auth.signInAs("u1");
    std::vector<std::string> ids;
    for (const Entity& e : shared) ids.push_back(e.id());
    const Account current = account("u1", ids).copyWith({.tags = std::move(tags)});
    cache("u1", current, std::nullopt, shared);
    runTask(documents.set("accounts", "u1", current.toJson()));
    runTask(store->_initFromCache());

    AncestorLookup::provide(&window, &clock);
    AncestorLookup::provide(&window, &theme);
    AncestorLookup::provide(&window, &images);
    new LocalizationScope(&window, *AppLocale::parse(u"en"));
    window.resize(400, 640);
    window.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, theme.theme().colors.surface);
    window.setPalette(palette);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(16, 16, 16, 16);
    page = new QWidget;
    layout->addWidget(page);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }

  // What the entities listener hands the store when the cloud sends these entities.
  void deliverEntities(const std::vector<Entity>& entities) {
    QuerySnapshot snapshot;
    for (const Entity& e : entities)
      snapshot.docs.push_back(
          {.collection = "entities", .id = e.id(), .exists = true, .data = e.toJson()});
    runTask(store->_entitiesSubscriberListener(snapshot));
    QCoreApplication::processEvents();
  }

  // Runs what the event loop queued, after the pictures being decoded on workers are done.
  static void processEvents() {
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
  }

  // Runs `ms` of animation and what it queued, deleted widgets included.
  void advanceAndSettle(qint64 ms) {
    for (int i = 0; i < 3; ++i) processEvents();
    clock.advance(ms);
    for (int i = 0; i < 3; ++i) processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  static void tap(QWidget* target) {
    QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
  }

  QList<QWidget*> entries() const { return OverlayHost::of(page)->entries(); }
  ModalEntry* topSheet() const {
    const QList<QWidget*> shown = entries();
    for (auto it = shown.rbegin(); it != shown.rend(); ++it)
      if (auto* entry = qobject_cast<ModalEntry*>(*it)) return entry;
    return nullptr;
  }
  // The text of the snack bar shown now, or empty.
  QString snackBarText() const {
    const auto bars = window.findChildren<SnackBar*>();
    return bars.isEmpty() ? QString() : bars.back()->text();
  }

  QWidget window;
  ManualAnimationClock clock;
  ThemeProvider theme{getLightTheme(0)};
  // Every address serves a small sky-blue picture.
  ImageCache images{[](QString) -> QCoro::Task<QByteArray> {
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(QColor(0x64B5F6));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    co_return bytes;
  }};
  QWidget* page;
};

}  // namespace meridale::editors_test

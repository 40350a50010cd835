// E-mail sign-in from the form's submit to the flow's signed-in state, against the embedded
// auth with its full key derivation. The target is under 500 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <memory>

#include "app/l10n/app_locale.h"
#include "app/l10n/localization_scope.h"
#include "app/ui/auth/auth_flow.h"
#include "app/ui/auth/vell_email_form.h"
#include "app/ui/formatted_input/formatted_line_edit.h"
#include "platform/auth/embedded_auth.h"

namespace {

using namespace meridale;

// Gives the process a temporary home and an offscreen platform before the application exists, and
// does nothing if there already is one. The benchmark then creates one account and signs in to it
// repeatedly through a real form, pumping events until the form's flow reaches an end state.
void ensureSignInApp() {
  static int argc = 1;
  static char name[] = "sign_in_bench";
  static char* argv[] = {name, nullptr};
  if (QCoreApplication::instance()) return;
  static QTemporaryDir home;
  qputenv("HOME", home.path().toLocal8Bit());
  qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toLocal8Bit());
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never destroyed: at exit the platform plugin is gone before a static application\'s
  // input devices would be.
  new QApplication(argc, argv);
}

void BM_EmailSignInToSignedIn(benchmark::State& state) {
  ensureSignInApp();
  QTemporaryDir dir;
  EmbeddedAuth::Options options;
  options.serverFolder = dir.path() + "/server";
  options.sessionPath = dir.path() + "/session.json";
  EmbeddedAuth auth(options);
  QCoro::waitFor(auth.createUserWithEmailAndPassword("ann@example.org", "secret-password"));
  // Creating the account may leave its user signed in, and each round has to start signed out.
  QCoro::waitFor(auth.signOut());

  QWidget window;
  new LocalizationScope(&window, *AppLocale::parse(u"en"));
  auto* layout = new QVBoxLayout(&window);
  window.show();
  for (auto _ : state) {
    // A new form each round brings a new flow, so the loop below cannot see the last round's
    // SignedIn state.
    auto* form = new VellEmailForm(auth, {.action = AuthAction::signIn}, &window);
    layout->addWidget(form);
    form->content()->emailField()->edit()->setText("ann@example.org");
    form->content()->passwordField()->edit()->setText("secret-password");
    QElapsedTimer clock;
    clock.start();
    form->content()->submit();
    // AuthFailed ends the wait too; otherwise a refused sign-in would spin here forever.
    while (form->flow()->status().kind != AuthFlowStatus::Kind::SignedIn &&
           form->flow()->status().kind != AuthFlowStatus::Kind::AuthFailed)
      QCoreApplication::processEvents();
    const double elapsed = clock.nsecsElapsed() / 1e9;
    if (form->flow()->status().kind != AuthFlowStatus::Kind::SignedIn) {
      state.SkipWithError("the sign-in failed");
      return;
    }
    // Manual time is given in seconds. Building the form, deleting it and signing out fall outside
    // it.
    state.SetIterationTime(elapsed);
    delete form;
    QCoro::waitFor(auth.signOut());
  }
}
BENCHMARK(BM_EmailSignInToSignedIn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

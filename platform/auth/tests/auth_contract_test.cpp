/*
 * Drives an authentication service through sign-up, sign-in, linking, mail codes, tokens, deletion
 * and throttling, once for each back end the suite is instantiated with. Each test starts with its
 * own back end, one signed-out service for "device", and a fake clock that moves only when the
 * test adds to m_nowMs. Tasks go through run, which finishes them and turns an AuthError into its
 * code, so an empty code means success. Further devices come from makeAuth and share the same
 * accounts, while the same device name stands for a relaunch. Codes travel through the mail
 * folder: taking one deletes its message and expects exactly one to be there, so each mail has to
 * be taken before the next is sent.
 */
#include <sys/stat.h>

#include <QSignalSpy>
#include <QTest>

#include "platform/auth/sign_in_throttle.h"
#include "platform/auth/tests/auth_contract.h"
#include "platform/cloud_rules/id_token.h"

namespace meridale::test {

namespace {

// The flag is a by-value parameter, so the coroutine keeps its own copy for as long as the task
// lives.
QCoro::Task<bool> answered(bool yes) { co_return yes; }

// A confirmation that notes the address it was shown and answers `yes`.
AuthService::ConfirmProviderLink confirmWith(bool yes, std::vector<std::string>* shown) {
  // The lambda is a plain function that hands back the task of answered, so nothing reads its
  // captures after it returns. The vector is captured by pointer and has to outlive the linking
  // call.
  return [yes, shown](std::string providerId, std::optional<std::string> email) {
    shown->push_back(providerId + " " + email.value_or("-"));
    return answered(yes);
  };
}

}  // namespace

TEST_P(AuthContractTest, AnonymousSessionPersistsAcrossLaunchesUntilSignOut) {
  // Declared before the context object and therefore destroyed after it, since the callback writes
  // into this vector by reference.
  std::vector<std::optional<AuthUser>> states;
  QObject context;
  m_auth->subscribeAuthState(&context, [&](const auto& user) { states.push_back(user); });
  // The first state may arrive through the event loop, so the test lets it run for up to a second
  // instead of reading the vector at once.
  ASSERT_TRUE(QTest::qWaitFor([&] { return states.size() == 1; }, 1000));
  EXPECT_FALSE(states[0]) << "the current state comes first";

  const auto user = run(m_auth->signInAnonymously()).value;
  ASSERT_TRUE(user);
  EXPECT_TRUE(user->isAnonymous);
  EXPECT_TRUE(user->providerIds.empty());
  // No waiting here: the change has to be delivered by the time the sign-in task is finished.
  ASSERT_EQ(states.size(), 2u);
  EXPECT_EQ(states[1]->uid, user->uid);
  // Compares the whole user, not just the uid, so a second anonymous sign-in may neither open a
  // new account nor alter the first.
  EXPECT_EQ(run(m_auth->signInAnonymously()).value, user) << "already signed in anonymously";

  // The new service is built before the assignment destroys the old one, so it has to restore the
  // session from what was already stored, not from anything written at shutdown.
  m_auth = makeAuth();
  ASSERT_TRUE(m_auth->currentUser());
  EXPECT_EQ(m_auth->currentUser()->uid, user->uid);
  EXPECT_FALSE(makeAuth("other-device")->currentUser()) << "sessions are per device";

  EXPECT_EQ(run(m_auth->signOut()), "");
  EXPECT_FALSE(m_auth->currentUser());
  EXPECT_EQ(run(m_auth->signOut()), "") << "signing out twice does nothing";
  EXPECT_FALSE(makeAuth()->currentUser());
}

TEST_P(AuthContractTest, EmailAndPasswordErrors) {
  const auto created = run(m_auth->createUserWithEmailAndPassword("Ann@Example.org", "secret1"));
  ASSERT_TRUE(created.value);
  EXPECT_TRUE(created.value->isNewUser);
  EXPECT_EQ(created.value->user.email, "ann@example.org");
  EXPECT_EQ(created.value->user.providerIds, std::vector<std::string>{"password"});
  EXPECT_FALSE(created.value->user.emailVerified);

  struct Case {
    const char* email;
    const char* password;
    bool signUp;
    const char* code;
  };
  // The rows run in order on one service and share the account made above. "short" has five
  // characters and is refused, while six are enough elsewhere in the suite ("squat1"). An unknown
  // address and a wrong password give the same code, so the answer does not tell which addresses
  // have accounts. The last row expects an empty code, meaning success.
  const Case cases[] = {
      {"not-an-address", "secret1", true, "invalid-email"},
      // What the mailer could not send to is no account's address either.
      {"a<b>@example.org", "secret1", true, "invalid-email"},
      {"a,b@example.org", "secret1", true, "invalid-email"},
      {"a\"b@example.org", "secret1", true, "invalid-email"},
      {"a\u0085b@example.org", "secret1", true, "invalid-email"},
      {"bob@example.org", "short", true, "weak-password"},
      {"ann@example.org", "secret1", true, "email-already-in-use"},
      {"nobody@example.org", "secret1", false, "INVALID_LOGIN_CREDENTIALS"},
      {"ann@example.org", "secret2", false, "INVALID_LOGIN_CREDENTIALS"},
      {"ANN@example.org", "secret1", false, ""},
  };
  for (const auto& c : cases) {
    const auto outcome = c.signUp ? run(m_auth->createUserWithEmailAndPassword(c.email, c.password))
                                  : run(m_auth->signInWithEmailAndPassword(c.email, c.password));
    EXPECT_EQ(outcome.code, c.code) << c.email << " " << c.password;
  }
  // The same uid as at sign-up shows that none of the refused rows replaced or duplicated the
  // account.
  const auto signedIn = run(m_auth->signInWithEmailAndPassword("ann@example.org", "secret1"));
  ASSERT_TRUE(signedIn.value);
  EXPECT_FALSE(signedIn.value->isNewUser);
  EXPECT_EQ(signedIn.value->user.uid, created.value->user.uid);
  // The fixture configures Google alone, so another provider id is answered with a code of its
  // own, for signing in and for linking alike.
  EXPECT_EQ(run(m_auth->signInWithProvider("apple.com")).code, "unavailable");
  EXPECT_EQ(run(m_auth->linkWithProvider("apple.com")).code, "unavailable");
}

TEST_P(AuthContractTest, GoogleSignsUpOnceAndSignsInOnASecondDevice) {
  const auto created = run(m_auth->signInWithProvider(AuthService::kGoogleProvider));
  ASSERT_TRUE(created.value) << created.code;
  EXPECT_TRUE(created.value->isNewUser);
  EXPECT_EQ(created.value->user.providerIds, std::vector<std::string>{"google.com"});
  EXPECT_EQ(created.value->user.email, "ann@example.org");
  EXPECT_TRUE(created.value->user.emailVerified) << "the provider verified it";
  EXPECT_FALSE(created.value->user.isAnonymous);
  // An account without a password gets identity tokens as well.
  EXPECT_FALSE(run(m_auth->getIdToken()).value->empty());

  auto second = makeAuth("second-device");
  const auto again = run(second->signInWithProvider(AuthService::kGoogleProvider));
  ASSERT_TRUE(again.value) << again.code;
  EXPECT_FALSE(again.value->isNewUser);
  EXPECT_EQ(again.value->user.uid, created.value->user.uid);
  // One exchange for each of the two sign-ins: the second device goes through the provider itself
  // and borrows nothing from the first.
  EXPECT_EQ(m_provider.tokenExchanges(), 2);
}

TEST_P(AuthContractTest, GoogleLinksToTheEmailAccountOfItsAddressAndUnlinks) {
  const auto account = run(m_auth->createUserWithEmailAndPassword("ann@example.org", "secret1"));
  ASSERT_TRUE(account.value);
  // This device has no session, so its sign-in can only be matched by the Google identity or by
  // the address. The fake provider's default person has the address of the account above, which
  // sets up the clash.
  auto stranger = makeAuth("other-device");
  EXPECT_EQ(run(stranger->signInWithProvider(AuthService::kGoogleProvider)).code,
            "account-exists-with-different-credential")
      << "the address alone takes over no account";

  // Has to come before the link: an account with an unproven address is refused with
  // "unverified-email". The helper follows the link on this same device, which keeps the session
  // alive for the steps below.
  verifyAddress(*m_auth);
  const auto linked = run(m_auth->linkWithProvider(AuthService::kGoogleProvider));
  ASSERT_TRUE(linked.value) << linked.code;
  // The vectors are compared in order, so a newly linked provider is expected after the ones
  // already there.
  EXPECT_EQ(linked.value->providerIds, (std::vector<std::string>{"password", "google.com"}));
  EXPECT_EQ(run(m_auth->linkWithProvider(AuthService::kGoogleProvider)).code,
            "provider-already-linked");
  // The same device that was refused above now reaches the account, because the identity itself is
  // linked to it.
  const auto signedIn = run(stranger->signInWithProvider(AuthService::kGoogleProvider));
  ASSERT_TRUE(signedIn.value) << signedIn.code;
  EXPECT_EQ(signedIn.value->user.uid, account.value->user.uid);

  const auto unlinked = run(m_auth->unlink(AuthService::kGoogleProvider));
  ASSERT_TRUE(unlinked.value);
  EXPECT_EQ(unlinked.value->providerIds, std::vector<std::string>{"password"});
  // The refusal is the same one as before the link: the identity is free again, but its address
  // still belongs to the password account.
  EXPECT_EQ(run(makeAuth("third-device")->signInWithProvider(AuthService::kGoogleProvider)).code,
            "account-exists-with-different-credential")
      << "the identity no longer signs in that account";
}

TEST_P(AuthContractTest, AGoogleIdentityBelongsToOneAccount) {
  ASSERT_TRUE(run(m_auth->signInWithProvider(AuthService::kGoogleProvider)).value);
  auto other = makeAuth("other-device");
  ASSERT_TRUE(run(other->createUserWithEmailAndPassword("bob@example.org", "secret1")).value);
  // Without a proven address the link below would stop at "unverified-email" and never get as far
  // as the identity's owner.
  verifyAddress(*other);
  EXPECT_EQ(run(other->linkWithProvider(AuthService::kGoogleProvider)).code,
            "credential-already-in-use");
  // The refused link must not leave "google.com" in the local user either.
  EXPECT_EQ(other->currentUser()->providerIds, std::vector<std::string>{"password"});

  // An anonymous account becomes permanent with a Google identity nobody has yet.
  auto guest = makeAuth("guest-device");
  ASSERT_TRUE(run(guest->signInAnonymously()).value);
  // The default person already has an account from the first line of this test, so the guest needs
  // another subject. The account had no address of its own and takes over the one Google gives.
  m_provider.person = {.subject = "g-2002", .email = "cy@example.org", .name = "Cy"};
  const auto upgraded = run(guest->linkWithProvider(AuthService::kGoogleProvider));
  ASSERT_TRUE(upgraded.value) << upgraded.code;
  EXPECT_FALSE(upgraded.value->isAnonymous);
  EXPECT_EQ(upgraded.value->email, "cy@example.org");
  EXPECT_EQ(upgraded.value->providerIds, std::vector<std::string>{"google.com"});
}

// Someone signs up with an address that is not theirs, or moves their own Google account onto
// it: nothing they linked outlives its owner proving the address.
TEST_P(AuthContractTest, NothingLinkedBeforeTheAddressIsProvenStaysOnTheAccount) {
  // From here on each browser sign-in answers as this person, whose address differs from the ones
  // being squatted on.
  m_provider.person = {.subject = "g-mallory", .email = "mallory@example.org", .name = "Mallory"};
  auto squatter = makeAuth("squatter");
  ASSERT_TRUE(run(squatter->createUserWithEmailAndPassword("ann@example.org", "squat1")).value);
  EXPECT_EQ(run(squatter->linkWithProvider(AuthService::kGoogleProvider)).code, "unverified-email");
  // The count covers the whole test so far, so zero shows that the service checked the address
  // before it started the provider's flow.
  EXPECT_EQ(m_browser.opened(), 0) << "refused before the browser opens";
  EXPECT_EQ(squatter->currentUser()->providerIds, std::vector<std::string>{"password"});

  // Google first, then the owner's address: the reset that proves the address drops it.
  ASSERT_TRUE(run(squatter->signInWithProvider(AuthService::kGoogleProvider)).value);
  ASSERT_TRUE(run(squatter->linkWithEmailAndPassword("bob@example.org", "squat2")).value);
  // Kept so that a later Google sign-in can be shown to land in a different account.
  const std::string bobUid = squatter->currentUser()->uid;
  // Asked for on a device without a session: a reset needs only the address, and its code proves
  // that the reader owns the mailbox.
  EXPECT_EQ(run(m_auth->sendPasswordResetEmail("bob@example.org")), "");
  EXPECT_EQ(run(m_auth->confirmPasswordReset(lastActionCode(), "bobs-own1")), "");
  const auto owner = run(m_auth->signInWithEmailAndPassword("bob@example.org", "bobs-own1"));
  ASSERT_TRUE(owner.value) << owner.code;
  EXPECT_EQ(owner.value->user.providerIds, std::vector<std::string>{"password"});
  EXPECT_TRUE(owner.value->user.emailVerified) << "the reset proved the address";
  // The sign-in has to succeed with another uid: the identity was released from the account, not
  // blocked. The text after the uid check names the failure it would reveal, not the expected
  // result, and several other messages in these tests do the same.
  const auto again = run(makeAuth("squatter-2")->signInWithProvider(AuthService::kGoogleProvider));
  ASSERT_TRUE(again.value) << again.code;
  EXPECT_NE(again.value->user.uid, bobUid) << "the squatter's Google still opens the account";

  // The same through the first verification: it also ends the sessions of that time.
  auto third = makeAuth("squatter-3");
  // A new identity is needed because "g-mallory" now opens the account that squatter-2 was just
  // given.
  m_provider.person = {.subject = "g-eve", .email = "eve@example.org", .name = "Eve"};
  ASSERT_TRUE(run(third->signInWithProvider(AuthService::kGoogleProvider)).value);
  ASSERT_TRUE(run(third->linkWithEmailAndPassword("cy@example.org", "squat3")).value);
  const std::string cyUid = third->currentUser()->uid;
  ASSERT_EQ(run(third->sendEmailVerification()), "");
  // Applied on a device that is not signed in to the account. Following the link on the squatter's
  // own device would keep that session, and the reload below would succeed.
  EXPECT_EQ(run(makeAuth("cy-mailbox")->applyActionCode(lastActionCode())), "");
  EXPECT_EQ(run(third->reload()), "user-not-found") << "the squatter's session survived";
  const auto eve = run(makeAuth("squatter-4")->signInWithProvider(AuthService::kGoogleProvider));
  ASSERT_TRUE(eve.value) << eve.code;
  EXPECT_NE(eve.value->user.uid, cyUid);
}

// Whoever answered in the browser may be someone else: the person sees which Google account
// is about to be linked and says yes first.
TEST_P(AuthContractTest, LinkingAProviderWaitsForTheOwnersYesToItsAccount) {
  ASSERT_TRUE(run(m_auth->createUserWithEmailAndPassword("ann@example.org", "secret1")).value);
  verifyAddress(*m_auth);
  m_provider.person = {.subject = "g-mallory", .email = "mallory@example.org"};
  std::vector<std::string> shown;
  // A "no" gives the same code as a sign-in declined at the provider, so callers handle both as a
  // cancellation.
  EXPECT_EQ(
      run(m_auth->linkWithProvider(AuthService::kGoogleProvider, confirmWith(false, &shown))).code,
      "web-context-canceled");
  EXPECT_EQ(shown, std::vector<std::string>{"google.com mallory@example.org"});
  // Refreshes the user before the check, so that a link stored in the account but not yet shown
  // locally would be noticed.
  EXPECT_EQ(run(m_auth->reload()), "");
  EXPECT_EQ(m_auth->currentUser()->providerIds, std::vector<std::string>{"password"});

  // Back to the default person, whose address is the one the account has proven.
  m_provider.person = {};
  const auto linked =
      run(m_auth->linkWithProvider(AuthService::kGoogleProvider, confirmWith(true, &shown)));
  ASSERT_TRUE(linked.value) << linked.code;
  // The vector still holds the entry of the refused attempt, so only the last one belongs to this
  // call.
  EXPECT_EQ(shown.back(), "google.com ann@example.org");
  EXPECT_EQ(linked.value->providerIds, (std::vector<std::string>{"password", "google.com"}));
}

TEST_P(AuthContractTest, GoogleProvesItAgainBeforeDeletion) {
  ASSERT_TRUE(run(m_auth->signInWithProvider(AuthService::kGoogleProvider)).value);
  // Ten minutes are 600 seconds, well past the limit, which the deletion tests place between 299
  // and 301 seconds.
  m_nowMs += 10 * 60 * 1000;
  EXPECT_EQ(run(m_auth->checkDeleteUser()), "requires-recent-login");
  // Only the subject changes and the address stays the same, so the mismatch has to be found by
  // subject. Comparing addresses would let this person through.
  m_provider.person.subject = "g-someone-else";
  EXPECT_EQ(run(m_auth->reauthenticateWithProvider(AuthService::kGoogleProvider)), "user-mismatch");
  // A refused proof must not count as a recent sign-in.
  EXPECT_EQ(run(m_auth->checkDeleteUser()), "requires-recent-login");
  // The default person's subject, under which the account was created.
  m_provider.person.subject = "g-1001";
  EXPECT_EQ(run(m_auth->reauthenticateWithProvider(AuthService::kGoogleProvider)), "");
  EXPECT_EQ(run(m_auth->checkDeleteUser()), "");
  EXPECT_EQ(run(m_auth->deleteUser()), "");
  // The same identity has to open a brand-new account. If deletion left the identity behind, this
  // sign-in would fail or report an existing user.
  const auto fresh =
      run(makeAuth("second-device")->signInWithProvider(AuthService::kGoogleProvider));
  ASSERT_TRUE(fresh.value) << fresh.code;
  EXPECT_TRUE(fresh.value->isNewUser) << "the deleted account's identity went with it";
}

// Covers two refusals at different points: a token made out for another audience, and a provider
// that declines. Both have to leave the device signed out, so a service may not store a user
// before the whole exchange is accepted.
TEST_P(AuthContractTest, AProviderSignInTheCloudRefusesSignsNobodyIn) {
  m_provider.audience = "another-app";
  EXPECT_EQ(run(m_auth->signInWithProvider(AuthService::kGoogleProvider)).code,
            "invalid-credential");
  EXPECT_FALSE(m_auth->currentUser());
  m_provider.audience.clear();
  m_provider.declines = true;
  EXPECT_EQ(run(m_auth->signInWithProvider(AuthService::kGoogleProvider)).code,
            "web-context-canceled");
  EXPECT_FALSE(m_auth->currentUser());
}

// Runs before any sign-in. Operations that give a value are read through the code of their
// outcome, while those that give none return the code directly.
TEST_P(AuthContractTest, OperationsOnTheCurrentUserNeedOne) {
  EXPECT_EQ(run(m_auth->linkWithEmailAndPassword("ann@example.org", "secret1")).code,
            "no-current-user");
  EXPECT_EQ(run(m_auth->linkWithProvider(AuthService::kGoogleProvider)).code, "no-current-user");
  EXPECT_EQ(run(m_auth->reauthenticateWithProvider(AuthService::kGoogleProvider)),
            "no-current-user");
  EXPECT_EQ(run(m_auth->unlink("password")).code, "no-current-user");
  EXPECT_EQ(run(m_auth->reauthenticateWithEmailAndPassword("ann@example.org", "secret1")),
            "no-current-user");
  EXPECT_EQ(run(m_auth->sendEmailVerification()), "no-current-user");
  EXPECT_EQ(run(m_auth->reload()), "no-current-user");
  EXPECT_EQ(run(m_auth->getIdToken()).code, "no-current-user");
  EXPECT_EQ(run(m_auth->checkDeleteUser()), "no-current-user");
  EXPECT_EQ(run(m_auth->deleteUser()), "no-current-user");

  // An anonymous user passes the check for a current user but has no address, so the next refusal
  // has a different code.
  ASSERT_TRUE(run(m_auth->signInAnonymously()).value);
  EXPECT_EQ(run(m_auth->sendEmailVerification()), "missing-email");
}

TEST_P(AuthContractTest, VerificationAndResetGoThroughTheMail) {
  ASSERT_TRUE(run(m_auth->createUserWithEmailAndPassword("ann@example.org", "secret1")).value);
  EXPECT_EQ(run(m_auth->sendEmailVerification()), "");
  // Taking the code also empties the mail folder, which the later calls depend on.
  const std::string verifyCode = lastActionCode();
  ASSERT_FALSE(verifyCode.empty());

  // Another device follows the link: a first proof of the address ends this one's session.
  auto other = makeAuth("mail-reader");
  const auto checked = run(other->checkActionCode(verifyCode)).value;
  ASSERT_TRUE(checked);
  EXPECT_EQ(checked->mode, "verifyEmail");
  EXPECT_EQ(checked->email, "ann@example.org");
  EXPECT_EQ(run(other->checkActionCode("no-such-code")).code, "invalid-action-code");
  // The code survived the check above but is spent by this call, so checking and applying it again
  // both fail below.
  EXPECT_EQ(run(other->applyActionCode(verifyCode)), "") << "a check leaves the code usable";
  EXPECT_EQ(run(other->checkActionCode(verifyCode)).code, "invalid-action-code");
  EXPECT_EQ(run(other->applyActionCode(verifyCode)), "invalid-action-code");
  // The account still exists and the password still works. Only the session from before the proof
  // is gone, and signing in again brings back a verified user.
  EXPECT_EQ(run(m_auth->reload()), "user-not-found");
  const auto again = run(m_auth->signInWithEmailAndPassword("ann@example.org", "secret1"));
  ASSERT_TRUE(again.value) << again.code;
  EXPECT_TRUE(again.value->user.emailVerified);

  const int before = mailCount();
  // Success is reported for an unknown address too, so only the mail folder shows the difference.
  // The caller learns nothing about which accounts exist.
  EXPECT_EQ(run(m_auth->sendPasswordResetEmail("nobody@example.org")), "");
  EXPECT_EQ(mailCount(), before) << "an unknown address gets no message";
  EXPECT_EQ(run(m_auth->sendPasswordResetEmail("ann@example.org")), "");
  EXPECT_EQ(mailCount(), before + 1);
  const std::string resetCode = lastActionCode();
  // A password that is too weak must not use up the code, or the person would need a new mail
  // after a typing mistake. The next line uses the same code again.
  EXPECT_EQ(run(m_auth->confirmPasswordReset(resetCode, "x")), "weak-password");
  EXPECT_EQ(run(m_auth->confirmPasswordReset(resetCode, "newsecret")), "");
  EXPECT_EQ(run(m_auth->signInWithEmailAndPassword("ann@example.org", "secret1")).code,
            "INVALID_LOGIN_CREDENTIALS");
  EXPECT_EQ(run(m_auth->signInWithEmailAndPassword("ann@example.org", "newsecret")).code, "");

  EXPECT_EQ(run(m_auth->sendPasswordResetEmail("ann@example.org")), "");
  const std::string lateCode = lastActionCode();
  EXPECT_EQ(run(m_auth->checkActionCode(lateCode)).value->mode, "resetPassword");
  // Two hours are enough to expire a reset code. The answer differs from that for an unknown or
  // used code, so an app can tell the person to ask for a new one.
  m_nowMs += 2 * 3600 * 1000;
  EXPECT_EQ(run(m_auth->checkActionCode(lateCode)).code, "expired-action-code");
  EXPECT_EQ(run(m_auth->confirmPasswordReset(lateCode, "later1")), "expired-action-code");
}

TEST_P(AuthContractTest, LinkingKeepsTheAnonymousUid) {
  const auto anonymous = run(m_auth->signInAnonymously()).value;
  ASSERT_TRUE(anonymous);
  const auto linked = run(m_auth->linkWithEmailAndPassword("ann@example.org", "secret1")).value;
  ASSERT_TRUE(linked);
  EXPECT_EQ(linked->uid, anonymous->uid);
  EXPECT_FALSE(linked->isAnonymous);
  EXPECT_EQ(linked->providerIds, std::vector<std::string>{"password"});
  // Compares every part of the user that its equality covers, so the service's own state has to
  // match the returned user, not just share its uid.
  EXPECT_EQ(m_auth->currentUser(), linked);
  EXPECT_EQ(makeAuth()->currentUser(), linked) << "the linked user is what a relaunch restores";
  EXPECT_EQ(run(m_auth->linkWithEmailAndPassword("ann@example.org", "secret1")).code,
            "provider-already-linked");

  // Removing the last provider is allowed and leaves an account with none. The session goes on, as
  // the next call shows: it is answered with "no-such-provider", not "no-current-user".
  const auto unlinked = run(m_auth->unlink("password")).value;
  ASSERT_TRUE(unlinked);
  EXPECT_TRUE(unlinked->providerIds.empty());
  EXPECT_EQ(run(m_auth->unlink("password")).code, "no-such-provider");
  EXPECT_EQ(run(m_auth->signInWithEmailAndPassword("ann@example.org", "secret1")).code,
            "INVALID_LOGIN_CREDENTIALS");
}

TEST_P(AuthContractTest, ALinkedAddressStaysUnverifiedUntilItsOwnMailIsFollowed) {
  ASSERT_TRUE(run(m_auth->signInAnonymously()).value);
  const auto linked = run(m_auth->linkWithEmailAndPassword("Ann@Example.org", "secret1")).value;
  ASSERT_TRUE(linked);
  EXPECT_FALSE(linked->emailVerified);
  EXPECT_EQ(mailCount(), 0) << "linking itself sends nothing; the verification page does";
  EXPECT_FALSE(makeAuth()->currentUser()->emailVerified);

  EXPECT_EQ(run(m_auth->sendEmailVerification()), "");
  QByteArray message;
  // Takes the message directly, not through lastActionCode, because the text is needed as well.
  // The search includes the line breaks on both sides, so the header has to hold exactly this
  // address in lower case.
  const std::string formerCode = takeActionCode(m_backend->mailFolder(), &message);
  EXPECT_TRUE(message.contains("\r\nTo: <ann@example.org>\r\n")) << message.toStdString();
  // The owner moves the account to another address before following that link.
  ASSERT_TRUE(run(m_auth->unlink("password")).value);
  ASSERT_TRUE(run(m_auth->linkWithEmailAndPassword("bob@example.org", "secret2")).value);
  // The old link is answered as a success although it verifies nothing now. Since no current
  // address was proven, this device's session survives, unlike after a real first verification.
  EXPECT_EQ(run(makeAuth("old-mailbox")->applyActionCode(formerCode)), "");
  EXPECT_EQ(run(m_auth->reload()), "");
  EXPECT_FALSE(m_auth->currentUser()->emailVerified) << "a former address's link verifies nothing";

  EXPECT_EQ(run(m_auth->sendEmailVerification()), "");
  // Followed on the signed-in device, so the session stays and the reload can pick up the verified
  // flag.
  EXPECT_EQ(run(m_auth->applyActionCode(lastActionCode())), "");
  EXPECT_EQ(run(m_auth->reload()), "");
  EXPECT_TRUE(m_auth->currentUser()->emailVerified);
  EXPECT_TRUE(makeAuth()->currentUser()->emailVerified) << "a relaunch restores the verified user";
}

TEST_P(AuthContractTest, DeletionNeedsARecentSignIn) {
  ASSERT_TRUE(run(m_auth->createUserWithEmailAndPassword("ann@example.org", "secret1")).value);
  // The second sign-up makes Bob the current user. Ann's account stays in the store, so her
  // correct password can be tried against the wrong session below.
  ASSERT_TRUE(run(m_auth->createUserWithEmailAndPassword("bob@example.org", "secret2")).value);
  m_nowMs += 301 * 1000;
  EXPECT_EQ(run(m_auth->deleteUser()), "requires-recent-login");
  // The password is right for Ann, so the refusal comes from the account being a different one. A
  // wrong password for the current user has its own code, which also differs from the one a failed
  // sign-in gives.
  EXPECT_EQ(run(m_auth->reauthenticateWithEmailAndPassword("ann@example.org", "secret1")),
            "user-mismatch");
  EXPECT_EQ(run(m_auth->reauthenticateWithEmailAndPassword("bob@example.org", "wrong1")),
            "wrong-password");
  EXPECT_TRUE(m_auth->currentUser()) << "a refused re-authentication keeps the session";
  EXPECT_EQ(run(m_auth->reauthenticateWithEmailAndPassword("bob@example.org", "secret2")), "");
  EXPECT_EQ(run(m_auth->deleteUser()), "");
  EXPECT_FALSE(m_auth->currentUser());
  EXPECT_FALSE(makeAuth()->currentUser());
  EXPECT_EQ(run(m_auth->signInWithEmailAndPassword("bob@example.org", "secret2")).code,
            "INVALID_LOGIN_CREDENTIALS");
  // Deletion ended the session, and the refused sign-in just above did not open a new one.
  EXPECT_EQ(run(m_auth->deleteUser()), "no-current-user");
}

// The check answers what a deletion would, at the limit's either side, and deletes nothing.
TEST_P(AuthContractTest, TheDeletionCheckAnswersLikeTheDeletion) {
  ASSERT_TRUE(run(m_auth->createUserWithEmailAndPassword("ann@example.org", "secret1")).value);
  // 299 seconds after the sign-up deletion is still allowed, and two more make 301, where it is
  // refused. A limit moved to either side of this range breaks one of the two checks.
  m_nowMs += 299 * 1000;
  EXPECT_EQ(run(m_auth->checkDeleteUser()), "");
  m_nowMs += 2 * 1000;
  EXPECT_EQ(run(m_auth->checkDeleteUser()), "requires-recent-login");
  EXPECT_EQ(run(m_auth->deleteUser()), "requires-recent-login");
  EXPECT_TRUE(m_auth->currentUser()) << "the check deleted nothing";
  EXPECT_EQ(run(m_auth->reauthenticateWithEmailAndPassword("ann@example.org", "secret1")), "");
  EXPECT_EQ(run(m_auth->checkDeleteUser()), "");
}

// An anonymous account has no sign-in to repeat: asking for one would make it undeletable.
TEST_P(AuthContractTest, AnAnonymousAccountIsDeletableHoweverOld) {
  ASSERT_TRUE(run(m_auth->signInAnonymously()).value);
  // An hour would be far too long for an account with a password or a provider.
  m_nowMs += 3600 * 1000;
  EXPECT_EQ(run(m_auth->checkDeleteUser()), "");
  EXPECT_EQ(run(m_auth->deleteUser()), "");
  EXPECT_FALSE(m_auth->currentUser());
}

TEST_P(AuthContractTest, IdentityTokensAreSignedAndExpire) {
  const auto user = run(m_auth->createUserWithEmailAndPassword("ann@example.org", "secret1")).value;
  const auto token = run(m_auth->getIdToken()).value;
  ASSERT_TRUE(token);
  const auto claims = IdToken::verify(*token, m_backend->signingKey(), m_nowMs / 1000);
  ASSERT_TRUE(claims);
  EXPECT_EQ((*claims)["user_id"], user->user.uid);
  EXPECT_EQ((*claims)["email"], "ann@example.org");
  // The expiry is checked against the time passed in, in seconds: 3600 seconds after it was issued
  // the token is no longer accepted.
  EXPECT_FALSE(IdToken::verify(*token, m_backend->signingKey(), m_nowMs / 1000 + 3600));
  EXPECT_EQ(run(m_auth->getIdToken()).value, token) << "cached while fresh";
  // Moves the clock by one whole second, the unit in which tokens are verified, so that a token
  // issued anew can differ from the cached one.
  m_nowMs += 1000;
  const auto forced = run(m_auth->getIdToken(true)).value;
  EXPECT_NE(forced, token);

  // Close to its expiry a token is renewed before it is handed out.
  m_nowMs += (3600 - 200) * 1000;
  const auto renewed = run(m_auth->getIdToken()).value;
  ASSERT_TRUE(renewed);
  EXPECT_NE(renewed, forced);
  // Looks 3000 seconds ahead, when the old token would be long expired. Only a newly issued one
  // passes.
  EXPECT_TRUE(IdToken::verify(*renewed, m_backend->signingKey(), m_nowMs / 1000 + 3000));
}

TEST_P(AuthContractTest, APasswordResetEndsTheOtherSessionsOfTheAccount) {
  ASSERT_TRUE(run(m_auth->createUserWithEmailAndPassword("ann@example.org", "secret1")).value);
  // Someone who knows the old password is signed in on another device.
  auto intruder = makeAuth("intruder");
  ASSERT_TRUE(run(intruder->signInWithEmailAndPassword("ann@example.org", "secret1")).value);

  EXPECT_EQ(run(m_auth->sendPasswordResetEmail("ann@example.org")), "");
  // Confirmed on the owner's signed-in device, and even that session ends. There is no exception
  // for the device that resets the password.
  EXPECT_EQ(run(m_auth->confirmPasswordReset(lastActionCode(), "newsecret")), "");
  EXPECT_FALSE(m_auth->currentUser()) << "this device signs in again with the new password too";

  EXPECT_EQ(run(intruder->reload()), "user-not-found") << "the old session still works";
  // Destroys the running service first, so the next one starts as after a relaunch and has only
  // the stored session to go by.
  intruder.reset();
  EXPECT_FALSE(makeAuth("intruder")->currentUser()) << "the old session is restored at launch";
}

// Wherever the session ended, this device signs out cleanly once it asks for a token.
TEST_P(AuthContractTest, ASessionEndedElsewhereSignsOutAtTheNextToken) {
  ASSERT_TRUE(run(m_auth->createUserWithEmailAndPassword("ann@example.org", "secret1")).value);
  // Puts a token in the cache, so that the later request starts from an expired token, not from an
  // empty cache.
  ASSERT_TRUE(run(m_auth->getIdToken()).value);
  auto other = makeAuth("other");
  ASSERT_TRUE(run(other->signInWithEmailAndPassword("ann@example.org", "secret1")).value);
  ASSERT_EQ(run(other->deleteUser()), "");
  // Created after the sign-in, so that the only change it may count is the sign-out.
  QSignalSpy changes(m_auth.get(), &AuthService::authStateChanged);

  // Past the cached token's lifetime, this device asks for a new one.
  m_nowMs += 3600 * 1000;
  const auto token = run(m_auth->getIdToken());
  EXPECT_FALSE(token.value &&
               IdToken::verify(*token.value, m_backend->signingKey(), m_nowMs / 1000))
      << "a valid token was signed for a deleted account";
  // The exact code is left open. Back ends only have to agree that the request fails, that the
  // user is signed out once and that a relaunch stays signed out.
  EXPECT_NE(token.code, "");
  EXPECT_FALSE(m_auth->currentUser());
  EXPECT_EQ(changes.count(), 1);
  EXPECT_FALSE(makeAuth()->currentUser());
}

TEST_P(AuthContractTest, AnUnlinkedPasswordCannotComeBackThroughAReset) {
  ASSERT_TRUE(run(m_auth->signInAnonymously()).value);
  ASSERT_TRUE(run(m_auth->linkWithEmailAndPassword("ann@example.org", "secret1")).value);
  ASSERT_TRUE(run(m_auth->unlink("password")).value);
  // Signing out drops the only session, so from here on the account could be reached only through
  // its former address.
  ASSERT_EQ(run(m_auth->signOut()), "");

  // Whoever reads the old mailbox asks for a reset of the unlinked address: it reads as sent,
  // like any address, but no message carries a code.
  EXPECT_EQ(run(m_auth->sendPasswordResetEmail("ann@example.org")), "");
  EXPECT_EQ(mailCount(), 0);
  EXPECT_EQ(run(m_auth->signInWithEmailAndPassword("ann@example.org", "secret1")).code,
            "INVALID_LOGIN_CREDENTIALS");
}

TEST_P(AuthContractTest, AResetCodeSentBeforeAnUnlinkRestoresNoPassword) {
  ASSERT_TRUE(run(m_auth->createUserWithEmailAndPassword("ann@example.org", "secret1")).value);
  EXPECT_EQ(run(m_auth->sendPasswordResetEmail("ann@example.org")), "");
  // Taken before the unlink, so it is a genuine code that was valid when it was sent. It also
  // empties the folder for the count below.
  const std::string code = lastActionCode();
  ASSERT_TRUE(run(m_auth->unlink("password")).value);

  // Answered as a success even though no mail goes out, the same as for an unknown address.
  EXPECT_EQ(run(m_auth->sendPasswordResetEmail("ann@example.org")), "");
  EXPECT_EQ(mailCount(), 0) << "no message for an account without a password";
  EXPECT_EQ(run(m_auth->confirmPasswordReset(code, "takeover1")), "invalid-action-code")
      << "the unlink voided the code";
  EXPECT_EQ(run(m_auth->signInWithEmailAndPassword("ann@example.org", "takeover1")).code,
            "INVALID_LOGIN_CREDENTIALS");
  EXPECT_TRUE(m_auth->currentUser()) << "a refused reset ends no session";
}

TEST_P(AuthContractTest, AResetCodeOfAFormerAddressResetsNothing) {
  ASSERT_TRUE(run(m_auth->createUserWithEmailAndPassword("old@example.org", "secret1")).value);
  EXPECT_EQ(run(m_auth->sendPasswordResetEmail("old@example.org")), "");
  const std::string formerCode = lastActionCode();
  // The owner moves the account to a new address.
  ASSERT_TRUE(run(m_auth->unlink("password")).value);
  ASSERT_TRUE(run(m_auth->linkWithEmailAndPassword("new@example.org", "secret2")).value);

  // The code belongs to this account but was sent to its former address. If it were accepted, the
  // reader of the old mailbox could set the password of the new address; the two sign-ins below
  // show that the password did not change.
  EXPECT_EQ(run(makeAuth("old-mailbox")->confirmPasswordReset(formerCode, "takeover1")),
            "invalid-action-code");
  EXPECT_EQ(run(m_auth->signInWithEmailAndPassword("new@example.org", "takeover1")).code,
            "INVALID_LOGIN_CREDENTIALS");
  EXPECT_EQ(run(m_auth->signInWithEmailAndPassword("new@example.org", "secret2")).code, "");
}

TEST_P(AuthContractTest, OnlyTheNewestResetCodeIsLiveAndMailsAreLimited) {
  ASSERT_TRUE(run(m_auth->createUserWithEmailAndPassword("ann@example.org", "secret1")).value);
  EXPECT_EQ(run(m_auth->sendPasswordResetEmail("ann@example.org")), "");
  const std::string first = lastActionCode();
  EXPECT_EQ(run(m_auth->sendPasswordResetEmail("ann@example.org")), "");
  const std::string second = lastActionCode();
  // Sending the second mail voided the first code, although it was neither used nor expired. The
  // refusal leaves the second one usable.
  EXPECT_EQ(run(m_auth->confirmPasswordReset(first, "newsecret")), "invalid-action-code");
  EXPECT_EQ(run(m_auth->confirmPasswordReset(second, "newsecret")), "");

  // Two mails are already sent, so counting from 2 brings the total to exactly kResetMailsPerHour.
  // Each code is taken at once, because the helper expects a single message.
  for (int sent = 2; sent < SignInThrottle::kResetMailsPerHour; ++sent) {
    EXPECT_EQ(run(m_auth->sendPasswordResetEmail("ann@example.org")), "") << sent;
    lastActionCode();
  }
  // The capitals show that the count belongs to the normalised address: another spelling does not
  // open a new allowance.
  EXPECT_EQ(run(m_auth->sendPasswordResetEmail("ANN@example.org")), "mail-limit-reached");
  m_nowMs += 3600 * 1000;
  EXPECT_EQ(run(m_auth->sendPasswordResetEmail("ann@example.org")), "");
}

TEST_P(AuthContractTest, OnlyTheNewestVerificationCodeIsLiveAndMailsAreLimited) {
  ASSERT_TRUE(run(m_auth->createUserWithEmailAndPassword("ann@example.org", "secret1")).value);
  EXPECT_EQ(run(m_auth->sendEmailVerification()), "");
  const std::string first = lastActionCode();
  EXPECT_EQ(run(m_auth->sendEmailVerification()), "");
  const std::string second = lastActionCode();
  // A check is enough here, since a replaced code is refused before anything is applied.
  EXPECT_EQ(run(m_auth->checkActionCode(first)).code, "invalid-action-code");

  // Starts at 2 for the two mails above. This test also needs the hourly budget per source to
  // exceed kVerificationMailsPerHour by at least one, or the reset mail below would be refused
  // too.
  for (int sent = 2; sent < SignInThrottle::kVerificationMailsPerHour; ++sent) {
    EXPECT_EQ(run(m_auth->sendEmailVerification()), "") << sent;
    lastActionCode();
  }
  EXPECT_EQ(run(m_auth->sendEmailVerification()), "mail-limit-reached");
  // A refused request must leave no message behind. The earlier ones were all taken.
  EXPECT_EQ(mailCount(), 0);
  EXPECT_EQ(run(m_auth->sendPasswordResetEmail("ann@example.org")), "")
      << "reset mails are counted apart";
  // Removes the reset mail, so that the verification mail sent an hour later is the only one in
  // the folder.
  lastActionCode();
  m_nowMs += 3600 * 1000;
  EXPECT_EQ(run(m_auth->sendEmailVerification()), "");
  EXPECT_EQ(run(m_auth->applyActionCode(lastActionCode())), "");
}

TEST_P(AuthContractTest, MailsToMadeUpAddressesSpendTheSourcesHourlyBudget) {
  // Unknown addresses are answered as known ones are, so each still takes a mail.
  for (int sent = 0; sent < SignInThrottle::kMailsPerSourcePerHour; ++sent)
    ASSERT_EQ(
        run(m_auth->sendPasswordResetEmail("made-up-" + std::to_string(sent) + "@example.org")), "")
        << sent;
  // All mails so far were sent at the same moment, so ten minutes later the whole budget is still
  // spent and 50 of the 60 minutes remain.
  m_nowMs += 10 * 60'000;
  // Keeps the error itself, since run would reduce it to its code and lose the waiting time and
  // the text.
  const auto refused =
      failureAs<AuthError>(failureOf(m_auth->sendPasswordResetEmail("another@example.org")));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->code(), "mail-limit-reached");
  EXPECT_EQ(refused->retryAfterMs(), 50 * 60'000) << "the first mail leaves the hour then";
  EXPECT_NE(std::string(refused->what()).find("50 minutes"), std::string::npos) << refused->what();
  // Gets an account with an address without sending a mail, as the budget is already spent.
  ASSERT_TRUE(run(m_auth->signInAnonymously()).value);
  ASSERT_EQ(run(m_auth->linkWithEmailAndPassword("ann@example.org", "secret1")).code, "");
  EXPECT_EQ(run(m_auth->sendEmailVerification()), "mail-limit-reached")
      << "verification mails share the budget";

  // Now exactly 60 minutes after the first mails, and the wait reported above has to be enough:
  // the same request goes through.
  m_nowMs += 50 * 60'000;
  EXPECT_EQ(run(m_auth->sendEmailVerification()), "");
}

TEST_P(AuthContractTest, WrongPasswordsInARowBackOff) {
  ASSERT_TRUE(run(m_auth->createUserWithEmailAndPassword("ann@example.org", "secret1")).value);
  ASSERT_EQ(run(m_auth->signOut()), "");
  // Another device guesses, and has to wait (whether the owner waits too depends on the two
  // sharing a source: each service's own tests show that).
  auto guesser = makeAuth("guesser");
  for (int i = 0; i < SignInThrottle::kFreeFailures; ++i)
    EXPECT_EQ(run(guesser->signInWithEmailAndPassword("ann@example.org", "guess1")).code,
              "INVALID_LOGIN_CREDENTIALS");
  // The password is the right one this time. It is refused all the same, so guessing on during the
  // wait does not reveal a hit.
  const auto locked = failureAs<AuthError>(
      failureOf(guesser->signInWithEmailAndPassword("ann@example.org", "secret1")));
  ASSERT_TRUE(locked);
  EXPECT_EQ(locked->code(), "sign-in-locked");
  // The clock has not moved since the last failure, so the whole first back-off is still ahead.
  EXPECT_EQ(locked->retryAfterMs(), SignInThrottle::kFirstBackOffMs);
  EXPECT_NE(std::string(locked->what()).find("reset the password"), std::string::npos)
      << locked->what();

  // An unknown address backs off alike, so the wait tells nothing about accounts.
  for (int i = 0; i < SignInThrottle::kFreeFailures; ++i)
    EXPECT_EQ(run(guesser->signInWithEmailAndPassword("nobody@example.org", "guess1")).code,
              "INVALID_LOGIN_CREDENTIALS");
  EXPECT_EQ(run(guesser->signInWithEmailAndPassword("nobody@example.org", "guess2")).code,
            "sign-in-locked");

  // Lets the wait run out exactly, so it makes no difference to the next sign-in whether this
  // device shares a source with the guesser.
  m_nowMs += SignInThrottle::kFirstBackOffMs;
  EXPECT_EQ(run(m_auth->signInWithEmailAndPassword("ann@example.org", "secret1")).code, "");
  // Counts as the first failure after the reset of the count, which is why the loop below starts
  // at 1: its tries bring the total to kFreeFailures and start the wait again.
  EXPECT_EQ(run(m_auth->signInWithEmailAndPassword("ann@example.org", "guess3")).code,
            "INVALID_LOGIN_CREDENTIALS")
      << "a right password starts the count again";

  // Re-authentication counts into the same back-off, which doubles with each wrong try.
  for (int i = 1; i < SignInThrottle::kFreeFailures; ++i)
    run(m_auth->reauthenticateWithEmailAndPassword("ann@example.org", "guess4"));
  // Once the first wait is over, one more wrong try is answered as wrong and doubles the wait.
  m_nowMs += SignInThrottle::kFirstBackOffMs;
  EXPECT_EQ(run(m_auth->reauthenticateWithEmailAndPassword("ann@example.org", "guess5")),
            "wrong-password");
  // Only half of the doubled wait has passed, so even the right password is refused. After the
  // same step again, two back-offs in all, it is accepted.
  m_nowMs += SignInThrottle::kFirstBackOffMs;
  EXPECT_EQ(run(m_auth->reauthenticateWithEmailAndPassword("ann@example.org", "secret1")),
            "sign-in-locked");
  m_nowMs += SignInThrottle::kFirstBackOffMs;
  EXPECT_EQ(run(m_auth->reauthenticateWithEmailAndPassword("ann@example.org", "secret1")), "");
}

TEST_P(AuthContractTest, TheSessionFileIsOwnerOnlyAndHoldsNoPassword) {
  // With this mask a file created with mode 0666 would end up as 0644, so the 0600 below has to
  // come from the service itself. The mask applies to the whole process and is put back before the
  // first assertion that could leave the test early.
  const mode_t previous = ::umask(022);
  const std::string password = "pa55-w0rd-in-clear";
  const auto created = run(m_auth->createUserWithEmailAndPassword("ann@example.org", password));
  ::umask(previous);
  ASSERT_TRUE(created.value);

  // "device" is the default name in makeAuth, so this is the session file of the fixture's own
  // service.
  const QString path = m_backend->sessionPath("device");
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
  // The mask keeps the permission bits and drops the file type, which st_mode also holds.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // Looks for the password byte for byte. It is an unusual string, so a match could hardly be a
  // coincidence.
  EXPECT_FALSE(file.readAll().contains(QByteArray::fromStdString(password)));
}

}  // namespace meridale::test

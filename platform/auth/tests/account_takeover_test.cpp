// Someone signs up with an address that is not theirs, or moves an account onto it, and leaves
// ways in for later. Whatever the order of their steps, once the owner resets the password by
// mail none of those ways in reaches the account.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/auth/tests/auth_contract.h"

namespace meridale::test {

namespace {

constexpr const char* kGoogle = AuthService::kGoogleProvider;
// Shared by all cases, so the check after the reset can try the one password each of them set.
constexpr const char* kSquatterPassword = "squat-1";

}  // namespace

// Each case plays the squatter's steps on an address of its own, then the same ending follows: the
// owner resets the password and signs in, and every session, password and Google identity the
// squatter collected is tried against the owner's uid.
TEST_P(AuthContractTest, NoWayInLeftBeforeTheOwnersResetReachesTheAccount) {
  // What the squatter holds once its steps are done.
  struct Squat {
    std::string address;
    // Kept alive so their sessions can be tried after the reset. The pointers also keep the
    // references from newDevice valid when the vector grows.
    std::vector<std::unique_ptr<AuthService>> devices;
    // Holds refused identities too, since linkGoogle records the subject before it knows the
    // answer.
    std::vector<std::string> googleSubjects;
  };
  // Runs on through all cases and the Google sign-ins at the end, so those device names do not
  // repeat.
  int devices = 0;
  const auto newDevice = [&](Squat& squat) -> AuthService& {
    squat.devices.push_back(makeAuth(QString("squatter-%1").arg(++devices)));
    return *squat.devices.back();
  };
  const auto asGoogle = [&](const std::string& subject) {
    // The email differs from the squatted address, so a Google sign-in that reached the account
    // would do so by its link, not by a matching address.
    m_provider.person = {.subject = subject, .email = subject + "@mallory.example", .name = "M"};
  };
  const auto signUp = [&](Squat& squat) -> AuthService& {
    AuthService& device = newDevice(squat);
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this lambda
    // returns a reference.
    EXPECT_EQ(run(device.createUserWithEmailAndPassword(squat.address, kSquatterPassword)).code,
              "");
    return device;
  };
  // Works even after ownerVerifies: that ends the session but leaves the squatter's password in
  // place.
  const auto signInAgain = [&](Squat& squat) -> AuthService& {
    AuthService& device = newDevice(squat);
    EXPECT_EQ(run(device.signInWithEmailAndPassword(squat.address, kSquatterPassword)).code, "");
    return device;
  };
  // The code `linkWithProvider` answers with the squatter's Google identity `subject`.
  const auto linkGoogle = [&](Squat& squat, AuthService& device, const std::string& subject) {
    asGoogle(subject);
    squat.googleSubjects.push_back(subject);
    return run(device.linkWithProvider(kGoogle)).code;
  };
  // The owner follows a verification link the squatter had sent, in a mail they did not expect.
  const auto ownerVerifies = [&](AuthService& squatter) {
    // A failed ASSERT here leaves only this lambda; the case's remaining steps would still run.
    ASSERT_EQ(run(squatter.sendEmailVerification()), "");
    ASSERT_EQ(run(makeAuth("owner-mailbox")->applyActionCode(lastActionCode())), "");
    EXPECT_EQ(run(squatter.reload()), "user-not-found") << "the first proof ends its session";
  };

  struct Case {
    const char* name;
    std::function<void(Squat&)> steps;
  };
  const Case cases[] = {
      {"a link before the address is verified",
       [&](Squat& squat) {
         AuthService& device = signUp(squat);
         EXPECT_EQ(linkGoogle(squat, device, "g-early"), "unverified-email");
       }},
      {"a verification link a scanner fetched, then a link",
       [&](Squat& squat) {
         AuthService& device = signUp(squat);
         ASSERT_EQ(run(device.sendEmailVerification()), "");
         const std::string code = lastActionCode();
         // A plain fetch of the link must neither prove the address nor spend the code; the next
         // two checks cover one each.
         m_backend->fetchLink("verifyEmail", code);
         EXPECT_EQ(linkGoogle(squat, device, "g-after-fetch"), "unverified-email");
         EXPECT_EQ(run(device.checkActionCode(code)).code, "") << "the fetch used up the code";
       }},
      {"anonymous, Google, then the owner's address by linkPassword",
       [&](Squat& squat) {
         AuthService& device = newDevice(squat);
         ASSERT_TRUE(run(device.signInAnonymously()).value);
         // Allowed because an anonymous user has no address to prove. The owner's address joins
         // afterwards, so the refusal of unverified addresses never comes into play.
         EXPECT_EQ(linkGoogle(squat, device, "g-anonymous"), "");
         EXPECT_EQ(run(device.linkWithEmailAndPassword(squat.address, kSquatterPassword)).code, "");
       }},
      {"anonymous, Google, linkPassword, the owner verifies, then a sign-in links again",
       [&](Squat& squat) {
         AuthService& device = newDevice(squat);
         ASSERT_TRUE(run(device.signInAnonymously()).value);
         EXPECT_EQ(linkGoogle(squat, device, "g-before-proof"), "");
         EXPECT_EQ(run(device.linkWithEmailAndPassword(squat.address, kSquatterPassword)).code, "");
         ownerVerifies(device);
         // Success here also shows that the owner's proof removed the first Google link: an
         // account still listing Google would answer "provider-already-linked".
         EXPECT_EQ(linkGoogle(squat, signInAgain(squat), "g-after-proof"), "");
       }},
      {"a Google account moved onto the owner's address by linkPassword",
       [&](Squat& squat) {
         AuthService& device = newDevice(squat);
         asGoogle("g-moved");
         // Recorded by hand, as this case signs in with Google directly instead of going through
         // linkGoogle.
         squat.googleSubjects.push_back("g-moved");
         ASSERT_TRUE(run(device.signInWithProvider(kGoogle)).value);
         EXPECT_EQ(run(device.linkWithEmailAndPassword(squat.address, kSquatterPassword)).code, "");
       }},
      {"the owner verifies instead of resetting, then a sign-in links",
       [&](Squat& squat) {
         ownerVerifies(signUp(squat));
         EXPECT_EQ(linkGoogle(squat, signInAgain(squat), "g-verified"), "");
       }},
      {"sessions on several devices",
       [&](Squat& squat) {
         signUp(squat);
         signInAgain(squat);
         signInAgain(squat);
       }},
      {"a second identity after the first was unlinked",
       [&](Squat& squat) {
         ownerVerifies(signUp(squat));
         AuthService& device = signInAgain(squat);
         EXPECT_EQ(linkGoogle(squat, device, "g-first"), "");
         EXPECT_EQ(run(device.unlink(kGoogle)).code, "");
         // Both subjects are tried at the end, so neither the unlinked identity nor its
         // replacement may lead back to the account.
         EXPECT_EQ(linkGoogle(squat, device, "g-second"), "");
       }},
  };

  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++round;
    // Each case within an allowance of its own of the cloud's requests per source.
    m_nowMs += 61 * 1000;
    // The round number gives each case a fresh address, and so an account no earlier case has
    // touched.
    Squat squat{.address = "owner-" + std::to_string(round) + "@example.org"};
    c.steps(squat);

    // The owner is told the address is taken, and resets the password by mail.
    auto owner = makeAuth(QString("owner-%1").arg(round));
    EXPECT_EQ(run(owner->createUserWithEmailAndPassword(squat.address, "owners-1")).code,
              "email-already-in-use");
    ASSERT_EQ(run(owner->sendPasswordResetEmail(squat.address)), "");
    ASSERT_EQ(run(owner->confirmPasswordReset(lastActionCode(), "owners-own-1")), "");
    // Signs in with the password set by the reset, which differs from the one in the refused
    // sign-up, so success can only come from the reset.
    const auto signedIn = run(owner->signInWithEmailAndPassword(squat.address, "owners-own-1"));
    // Fatal, because the lines below read the value.
    ASSERT_TRUE(signedIn.value) << signedIn.code;
    const std::string uid = signedIn.value->user.uid;
    EXPECT_EQ(signedIn.value->user.providerIds, std::vector<std::string>{"password"});

    // Not the squatter's sessions, nor its password, nor its Google sign-ins.
    for (const auto& device : squat.devices) {
      // The reload has to come first: currentUser is the device's local copy and learns of the
      // ended session only by asking.
      EXPECT_NE(run(device->reload()), "");
      EXPECT_FALSE(device->currentUser());
    }
    EXPECT_EQ(run(makeAuth("squatter-password")
                      ->signInWithEmailAndPassword(squat.address, kSquatterPassword))
                  .code,
              "INVALID_LOGIN_CREDENTIALS");
    for (const std::string& subject : squat.googleSubjects) {
      asGoogle(subject);
      const auto google =
          run(makeAuth(QString("squatter-google-%1").arg(++devices))->signInWithProvider(kGoogle));
      // The sign-in itself may succeed, for instance into an account of its own; it just must not
      // land on the owner's uid.
      EXPECT_FALSE(google.value && google.value->user.uid == uid) << subject;
    }
    EXPECT_EQ(run(owner->reload()), "") << "the owner's own session holds";
  }
}

}  // namespace meridale::test

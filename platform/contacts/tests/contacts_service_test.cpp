/*
 * Checks the service for a platform without an address book: its permission stays restricted even
 * after a request, and picking or reading throws once the task is run.
 */
#include <gtest/gtest.h>

#include "platform/contacts/contacts_service.h"
#include "tests/support/run_task.h"

namespace meridale {

TEST(UnavailableContactsServiceTest, NeverGrantsAndCannotPickOrRead) {
  UnavailableContactsService contacts;
  EXPECT_EQ(test::runTask(contacts.permission().status()), PermissionStatus::restricted);
  EXPECT_EQ(test::runTask(contacts.permission().request()), PermissionStatus::restricted);
  EXPECT_THROW(test::runTask(contacts.pickContact()), ContactsUnavailable);
  EXPECT_THROW(test::runTask(contacts.getContact("c1")), ContactsUnavailable);
}

}  // namespace meridale

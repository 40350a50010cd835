#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>

#include "server/cloud_server.h"
#include "server/tests/cloud_test_client.h"
#include "server/tests/postgres_fixture.h"

namespace meridale {

/// A cloud server in the test's own process on a fresh database, with a clock the test moves.
inline const QByteArray kTestSigningKey(32, 'k');

class CloudServerTest : public testing::Test {
 protected:
  using ordered_json = nlohmann::ordered_json;

  void SetUp() override {
    m_databaseUrl = PostgresFixture::instance().createDatabase();
    m_server =
        std::make_unique<CloudServer>(CloudServer::Options{.databaseUrl = m_databaseUrl,
                                                           .signingKey = kTestSigningKey,
                                                           .mailFolder = m_mail.path(),
                                                           .passwordIterations = 1000,
                                                           .nowMs = [this] { return m_now; }});
  }

  quint16 port() const { return m_server->port(); }

  // A new anonymous account: its uid and identity token. A test whose lambdas use them names
  // them as references, not a structured binding: clang 14 cannot capture one.
  std::pair<std::string, std::string> signUp() {
    const auto answer = post(port(), "/v1/auth/anonymous", ordered_json::object());
    EXPECT_EQ(answer.status, 200) << answer.body.dump();
    return {answer.body["user"]["uid"].get<std::string>(),
            answer.body["idToken"].get<std::string>()};
  }

  HttpAnswer write(const std::string& token, long long sequence, const ordered_json& write,
                   const std::string& clientId = "client-1") {
    return post(port(), "/v1/documents/write",
                {{"clientId", clientId}, {"sequence", sequence}, {"write", write}}, token);
  }

  HttpAnswer get(const std::string& token, const std::string& collection, const std::string& id) {
    return post(port(), "/v1/documents/get", {{"collection", collection}, {"id", id}}, token);
  }

  static ordered_json setOf(const std::string& collection, const std::string& id,
                            ordered_json data) {
    return {{"kind", "set"}, {"collection", collection}, {"id", id}, {"data", std::move(data)}};
  }

  QTemporaryDir m_mail;
  std::string m_databaseUrl;
  qint64 m_now = 1'700'000'000'000;
  std::unique_ptr<CloudServer> m_server;
};

}  // namespace meridale

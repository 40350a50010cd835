// Another device on the same server database: reads one JSON write per line from stdin,
// {"collection": …, "id": …, "data": {…}}, sets it with merge, and answers "acked" or the
// error code once the server applied it. Its client file is CLIENT_DATABASE, by default
// one of its own beside the server file.
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <cstdio>
#include <iostream>
#include <string>

#include "platform/document_store/embedded_document_store.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: document_store_peer DATABASE UID [CLIENT_DATABASE]\n");
    return 2;
  }
  const std::string uid = argv[2];
  const QString database = QString::fromLocal8Bit(argv[1]);
  const QString client =
      argc > 3 ? QString::fromLocal8Bit(argv[3]) : database + "-peer-client.sqlite";
  meridale::EmbeddedDocumentStore store(
      {database, [uid] { return std::optional<std::string>(uid); }, 100, client});
  std::cout << "ready" << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.empty()) continue;
    const auto request = nlohmann::ordered_json::parse(line);
    try {
      QCoro::waitFor(store.set(request.at("collection").get<std::string>(),
                               request.at("id").get<std::string>(), request.at("data"), true));
      std::cout << "acked" << std::endl;
    } catch (const meridale::DocumentStoreError& error) {
      std::cout << error.code() << std::endl;
    }
  }
  return 0;
}

// Run at configure time: prints the folder and the file of the certificate store the linked
// libcrypto reads by default, one a line.
#include <openssl/x509.h>

#include <cstdio>

int main() {
  std::printf("%s\n%s\n", X509_get_default_cert_dir(), X509_get_default_cert_file());
  return 0;
}

// A throwaway certificate authority and server certificate for HTTPS on
// loopback, made with the openssl command (run directly, without a shell).
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <vector>

#include "cloudemu/emulator.h"

namespace cloudemu {

namespace {

bool run(const std::vector<std::string>& args, std::string* error) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid < 0) {
        if (error) *error = "cannot start openssl";
        return false;
    }
    if (pid == 0) {
        int devnull = ::open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            ::dup2(devnull, 0);
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
        }
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    if (error) *error = "openssl failed: " + args[1];
    return false;
}

}  // namespace

bool makeTestCertificates(const std::string& dir, TestCertificates& out, std::string* error) {
    const std::string ca = dir + "/ca.pem", caKey = dir + "/ca.key", key = dir + "/server.key",
                      csr = dir + "/server.csr", cert = dir + "/server.pem", ext = dir + "/server.ext";
    {
        std::ofstream f(ext);
        f << "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
             "basicConstraints=CA:FALSE\n"
             "keyUsage=digitalSignature,keyEncipherment\n"
             "extendedKeyUsage=serverAuth\n";
        if (!f) {
            if (error) *error = "cannot write " + ext;
            return false;
        }
    }
    const std::vector<std::string> ecKey = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    std::vector<std::string> makeCA = {"openssl", "req", "-x509"};
    makeCA.insert(makeCA.end(), ecKey.begin(), ecKey.end());
    makeCA.insert(makeCA.end(), {"-keyout", caKey, "-out", ca, "-days", "2", "-subj", "/CN=Brimlet Test CA",
                                 "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                                 "keyUsage=critical,keyCertSign,cRLSign"});
    std::vector<std::string> makeCSR = {"openssl", "req"};
    makeCSR.insert(makeCSR.end(), ecKey.begin(), ecKey.end());
    makeCSR.insert(makeCSR.end(), {"-keyout", key, "-out", csr, "-subj", "/CN=127.0.0.1"});
    std::vector<std::string> sign = {"openssl", "x509", "-req", "-in", csr, "-CA", ca, "-CAkey", caKey,
                                     "-CAcreateserial", "-out", cert, "-days", "2", "-extfile", ext};
    if (!run(makeCA, error) || !run(makeCSR, error) || !run(sign, error)) return false;
    out = {ca, cert, key};
    return true;
}

}  // namespace cloudemu

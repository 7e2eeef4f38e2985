// A stand-in for the storage helper, signed like it, for testing how the application treats a helper
// that misbehaves. It takes its part from a file beside it, "<its path>.mode":
//   hang           never ends
//   reply TEXT     reads its input, writes TEXT, exits 0
//   environment    reads its input and replies with its environment as the value
//   exit N         exits with status N
//   linger TEXT    reads its input, leaves its pid in "<its path>.pid", writes TEXT and closes its
//                  output, then ends (status 0) only once "<its path>.release" exists
// Every start leaves "<its path>.started".

#include <fcntl.h>
#include <string>
#include <unistd.h>

extern char **environ;

namespace {

std::string readAll(int fd)
{
    std::string text;
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, std::size_t(n));
    return text;
}

void writeAll(const std::string &text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (n <= 0)
            return;
        done += std::size_t(n);
    }
}

} // namespace

int main()
{
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return 70;
    const std::string path(self, std::size_t(length));
    ::close(::open((path + ".started").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    const int modeFile = ::open((path + ".mode").c_str(), O_RDONLY | O_CLOEXEC);
    std::string mode = modeFile >= 0 ? readAll(modeFile) : std::string("hang");
    while (!mode.empty() && (mode.back() == '\n' || mode.back() == ' '))
        mode.pop_back();

    if (mode == "hang") {
        for (;;)
            ::pause();
    }
    if (mode.rfind("exit ", 0) == 0)
        return std::stoi(mode.substr(5));
    readAll(STDIN_FILENO);
    if (mode.rfind("reply ", 0) == 0) {
        writeAll(mode.substr(6));
        return 0;
    }
    if (mode.rfind("linger ", 0) == 0) {
        const std::string pid = std::to_string(::getpid());
        const int pidFile = ::open((path + ".pid").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (pidFile < 0 || ::write(pidFile, pid.data(), pid.size()) != ssize_t(pid.size()))
            return 70;
        ::close(pidFile);
        writeAll(mode.substr(7));
        ::close(STDOUT_FILENO);
        for (int i = 0; i < 1000 && ::access((path + ".release").c_str(), F_OK) != 0; ++i)
            ::usleep(10'000);
        return 0;
    }
    if (mode == "environment") {
        std::string value;
        for (char **entry = environ; *entry; ++entry) {
            for (const char *c = *entry; *c; ++c) {
                if (*c == '"' || *c == '\\')
                    value.push_back('\\');
                value.push_back(*c);
            }
            value += "\\n";
        }
        writeAll("{\"version\":1,\"status\":0,\"value\":\"" + value + "\"}");
        return 0;
    }
    return 70;
}

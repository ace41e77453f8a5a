// The two readers, of OBJ models and of shader sources, on what only POSIX files can be:
// a pipe for standard input, a directory, a FIFO, a file its reader may not open. Built
// where there is POSIX; the rest of the readers' tests run everywhere.
#include <fcntl.h>
#include <sys/stat.h>
#ifdef __linux__
#include <sys/syscall.h>
#endif
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "obj_fixtures.h"
#include "utils.h"

namespace {

// Waits until the thread that set tid sleeps in the kernel (as a read of an empty pipe
// does), as the kernel tells it; gives up after ten seconds. Where there is no /proc to
// ask, a while has to do.
bool sleeps_in_the_kernel(const std::atomic<long>& tid)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
#ifdef __linux__
    while (std::chrono::steady_clock::now() < deadline) {
        if (tid != 0) {
            std::ifstream stat("/proc/self/task/" + std::to_string(tid.load()) + "/stat");
            std::string line;
            std::getline(stat, line);
            const size_t name_end = line.rfind(')');
            if (name_end != std::string::npos && name_end + 2 < line.size() && line[name_end + 2] == 'S')
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
#else
    (void)tid;
    std::this_thread::sleep_until(deadline - std::chrono::milliseconds(9700));
    return true;
#endif
}

// With standard input a pipe, the call waits for one character before it returns.
TEST(ObjReader, MissingFileWaitsForOneCharacter)
{
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    const int saved_stdin = dup(0);
    ASSERT_EQ(0, dup2(fds[0], 0));
    clearerr(stdin);

    const std::string path = fixture_path("does_not_exist");
    std::atomic<bool> returned(false);
    std::atomic<long> tid(0);
    bool ok = true;
    Lists lists = prefilled();
    testing::internal::CaptureStdout();
    std::thread reader([&] {
#ifdef __linux__
        tid = syscall(SYS_gettid);
#endif
        ok = loadOBJ(path.c_str(), lists.vertices, lists.uvs, lists.normals);
        returned = true;
    });

    // Once the reader waits on the empty pipe, it has had every chance to return.
    EXPECT_TRUE(sleeps_in_the_kernel(tid)) << "the reader never waited";
    EXPECT_FALSE(returned) << "returned before a character arrived";
    ASSERT_EQ(1, write(fds[1], "x", 1));
    reader.join();
    const std::vector<std::string> lines = split_lines(testing::internal::GetCapturedStdout());

    dup2(saved_stdin, 0);
    close(saved_stdin);
    close(fds[0]);
    close(fds[1]);
    clearerr(stdin);

    EXPECT_TRUE(returned);
    EXPECT_FALSE(ok);
    EXPECT_EQ((std::vector<std::string>{
                  "Loading OBJ file " + path + "...",
                  "Impossible to open the file ! Are you in the right path ? See Tutorial 1 for details"}),
              lines);
    expect_untouched(lists);
}

TEST(ObjHostile, DirectoryIsAReadErrorNotAnEmptyModel)
{
    const std::string dir = fixture_path("a_directory");
    mkdir(dir.c_str(), 0700);
    Load load = load_file(dir, prefilled());
    EXPECT_FALSE(load.ok);
    EXPECT_EQ((std::vector<std::string>{"Loading OBJ file " + dir + "...", "Error reading the file: Is a directory"}),
              load.lines);
    expect_untouched(load.lists);
}

TEST(ObjHostile, FifoIsReadAsAStream)
{
    const std::string fifo = fixture_path("fifo");
    unlink(fifo.c_str());
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    std::thread writer([&] {
        std::ofstream(fifo) << triangle << "f 1/1/1 2/2/2 3/3/3\n";
    });
    Load load = load_file(fifo);
    writer.join();
    unlink(fifo.c_str());
    EXPECT_TRUE(load.ok);
    EXPECT_EQ(3u, load.lists.vertices.size());
}

TEST(ObjHostile, UnreadableFileIsAnOpenFailure)
{
    const std::string path = fixture_path("unreadable");
    std::ofstream(path) << triangle << "f 1/1/1 2/2/2 3/3/3\n";
    ASSERT_EQ(0, chmod(path.c_str(), 0));
    // Root reads every file, so the read is made by an unprivileged child.
    int out[2];
    ASSERT_EQ(0, pipe(out));
    const pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(3);
        dup2(out[1], 1);
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        Lists lists;
        const bool ok = loadOBJ(path.c_str(), lists.vertices, lists.uvs, lists.normals);
        fflush(stdout);
        _exit(ok ? 1 : lists.vertices.empty() ? 0 : 2);
    }
    close(out[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, n);
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    EXPECT_EQ((std::vector<std::string>{
                  "Loading OBJ file " + path + "...",
                  "Impossible to open the file ! Are you in the right path ? See Tutorial 1 for details"}),
              split_lines(text));
    unlink(path.c_str());
}

TEST(ShaderSource, UnseekableSourceIsReadToItsEnd)
{
    const std::string fifo = scratch_path("source_fifo.vert");
    unlink(fifo.c_str());
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    // Larger than any first guess at a buffer, so growing it is exercised.
    const std::string source = "#version 150 core\nvoid main() {}\n" + std::string(20000, ' ') + "\n// end\n";
    std::thread writer([&] {
        FILE* out = fopen(fifo.c_str(), "wb");
        if (out) {
            fwrite(source.data(), 1, source.size(), out);
            fclose(out);
        }
    });
    const GLchar* text = ReadShader(fifo.c_str());
    writer.join();
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(source, std::string(text));
    delete[] text;
    unlink(fifo.c_str());
}

} // namespace

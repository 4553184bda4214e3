// SPDX-License-Identifier: MIT
// io_floor IN OUT BYTES BLOCK [new|empty]: the floor that bench/throughput.py
// times a conversion against. Reads IN to its end in reads of BLOCK bytes and
// writes BYTES bytes to OUT in writes of BLOCK bytes, the last one shorter,
// converting nothing. The writes keep pace with the reads, as a conversion's
// do: after each read, as much of the output as the input read so far calls
// for. The bytes written are those read, over and over. OUT is emptied in
// place (empty, the default, as the window's conversion empties its output),
// or removed first and made anew (new, as the command line replaces its
// output with a new file), so that the floor meets what the file system does
// for either way.
//
// Exit status 0, or 1 with a message when a call fails or the arguments are
// wrong.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

int Fail(const char* what) {
  std::fprintf(stderr, "io_floor: %s: %s\n", what, std::strerror(errno));
  return 1;
}

bool WriteAll(int fd, const char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t n = ::write(fd, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool anew = argc == 6 && std::strcmp(argv[5], "new") == 0;
  if (argc != 5 && !(argc == 6 && (anew || std::strcmp(argv[5], "empty") == 0))) {
    std::fprintf(stderr, "usage: io_floor IN OUT BYTES BLOCK [new|empty]\n");
    return 1;
  }
  const std::uint64_t total = std::strtoull(argv[3], nullptr, 10);
  const std::size_t block = std::strtoull(argv[4], nullptr, 10);
  if (block == 0) {
    std::fprintf(stderr, "io_floor: BLOCK must be at least 1\n");
    return 1;
  }
  const int in = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  if (in < 0) return Fail(argv[1]);
  struct stat status;
  if (::fstat(in, &status) != 0) return Fail(argv[1]);
  if (anew && ::unlink(argv[2]) != 0 && errno != ENOENT) return Fail(argv[2]);
  const int out = ::open(argv[2], O_WRONLY | O_CREAT | (anew ? O_EXCL : O_TRUNC) | O_CLOEXEC, 0666);
  if (out < 0) return Fail(argv[2]);
  const std::uint64_t inputSize =
      status.st_size > 0 ? static_cast<std::uint64_t>(status.st_size) : 1;

  std::vector<char> input(block);
  std::vector<char> output(block);
  std::size_t used = 0;       // bytes waiting in `output`
  std::uint64_t written = 0;  // bytes gone to OUT, and waiting
  std::uint64_t read = 0;
  for (;;) {
    const ssize_t n = ::read(in, input.data(), block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(argv[1]);
    read += static_cast<std::uint64_t>(n);
    // The output that the input read so far gives; all of it at the end.
    const std::uint64_t due = n == 0 ? total : total * read / inputSize;
    while (written < due && written < total) {
      const std::size_t take =
          static_cast<std::size_t>(std::min<std::uint64_t>(due - written, block - used));
      std::memcpy(output.data() + used, input.data(), std::min<std::size_t>(take, block));
      used += take;
      written += take;
      if (used == block) {
        if (!WriteAll(out, output.data(), used)) return Fail(argv[2]);
        used = 0;
      }
    }
    if (n == 0) break;
  }
  if (used > 0 && !WriteAll(out, output.data(), used)) return Fail(argv[2]);
  if (::close(out) != 0) return Fail(argv[2]);
  ::close(in);
  return 0;
}

// SPDX-License-Identifier: MIT
// Buffered 8-bit text files for one conversion run: an input read in lines and
// an output written in lines, each through a buffer of the block size that the
// run gives (the window's 128 bytes unless told otherwise).
//
// Input: read in blocks of at most the block size. A line runs up to the next
// CR or LF or the end of input; its line end is that CR or LF, and a CR takes one LF
// straight after it along: CR, LF and CR LF each end one line. Every other
// byte, NUL included, is an ordinary character. The end of input is the
// physical end or the first byte 26, whichever comes first; nothing after a
// byte 26 is read by ReadLine, though CountLinesAfterByte26 may read on to
// count what it left. ReadLine keeps a line's first MaxInputLine characters
// and consumes the rest with its line end; asked to, it notes the first
// character of that rest that is not a hex digit. Each line's offset in the
// input is known, and a regular file can be read again at an offset.
//
// Output: created, or emptied if it exists, in place (Create); or made under a
// temporary name that replaces the name only when the run succeeds (Replace).
// Each line is written as its characters and CR LF. A full buffer goes to the file at once, the
// rest at Close; a character device (a terminal, /dev/null) gets every line at its end.
//
// Either file may instead be a descriptor that the caller holds (standard
// input or output): it is used as it is, never reopened, truncated or closed,
// so a stream that the shell opened for appending is appended to. A held
// output that is a regular file is write-locked while the run writes it, as a
// named output is.
//
// Every operation that can fail raises EInOutError with the code of
// io_error_codes.h and the side (input or output) it concerns; after a
// failure the file object is finished and its destructor only releases the
// descriptor. Output still in the buffer then never reaches the file, and the
// part of a block that a failing write had begun is taken back from a file the
// run opened: what it holds is the full blocks written before the failure. (A
// held descriptor may be a pipe, or a file that others append to, so nothing
// is taken back from it.) A file left open is closed by the destructor,
// always. EINTR is retried.
#ifndef VANTREL_CONVERT_IO_TEXT_FILE_H_
#define VANTREL_CONVERT_IO_TEXT_FILE_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convert/hex/record_layout.h"
#include "convert/io/input_line.h"
#include "convert/io/io_error_codes.h"
#include "convert/io/output_in_progress.h"
#include "convert/io/system_calls.h"

namespace vantrel {

// The window's block size, and the command line's: 256 KiB, measured with
// bench/throughput.py as the fastest of 64 KiB to 1 MiB (bench/README.md).
inline constexpr std::size_t TextBufferSize = 128;
inline constexpr std::size_t CommandLineBufferSize = 256 * 1024;

// A file that an output must not be, and the text of its refusal (code 32).
struct TRefusedOutput {
  TFileIdentity file;
  const char* message;
};

class InputTextFile {
 public:
  // Reads in blocks of at most `blockSize` bytes (at least 1).
  explicit InputTextFile(SystemCalls& calls = RealSystemCalls(),
                         std::size_t blockSize = TextBufferSize);
  ~InputTextFile();
  InputTextFile(const InputTextFile&) = delete;
  InputTextFile& operator=(const InputTextFile&) = delete;

  // Opens an existing file for reading. A missing file gives 2, or 3 when its
  // folder is missing too; a folder gives 5.
  void Open(const std::string& path);
  // Reads from `fd`, which stays open. A folder gives 5.
  void Attach(int fd);

  // The open file's identity, and whether it is a regular file.
  TFileIdentity Identity() const noexcept { return identity_; }
  bool IsRegular() const noexcept { return regular_; }

  // True when no character remains before the end of input. May read a block.
  bool AtEnd();

  // Reads one line; the view holds its retained characters and stays valid
  // until the next call of any member. At the end of input it is empty.
  std::string_view ReadLine();
  // The length of the line last read, before it was cut to MaxInputLine.
  std::size_t LastLineLength() const noexcept { return last_.length; }
  // Where the line last read starts: its offset from where this file began
  // reading (the start of a file it opened, the position of a descriptor
  // when it was attached).
  std::uint64_t LastLineOffset() const noexcept { return last_.offset; }

  // From now on, ReadLine notes the first character past the MaxInputLine
  // kept that is not a hex digit (a line end or byte 26 is none).
  void NoteNonDigits() noexcept { noteNonDigits_ = true; }
  // Where that character of the line last read stands (from 0) and what it
  // is; kNoNonDigit when there was none, or none was looked for.
  static constexpr std::size_t kNoNonDigit = TInputLine::kNoPosition;
  std::size_t LastLineNonDigitAt() const noexcept { return last_.nonDigitAt; }
  unsigned char LastLineNonDigit() const noexcept { return last_.nonDigit; }
  // All of the above for the line last read, and its retained characters,
  // valid as ReadLine's view is: what TRecordReader::Read takes, handed on
  // without a copy (a copy would load back at once what ReadLine stored).
  const TInputLine& LastLine() const noexcept { return last_; }

  // For a regular file: copies at most `size` bytes from `offset` (counted as
  // LastLineOffset counts) into `into` without moving the place where lines
  // are read, and returns how many: fewer only at the end of the file. A
  // failed read raises as ReadLine does.
  std::size_t ReadAt(std::uint64_t offset, char* into, std::size_t size);
  // True while the file's size and its modification and change times are
  // those it had when it was opened or attached. A failed fstat raises.
  bool Unchanged();

  // True when the input has ended at a byte 26 rather than at its physical
  // end. May read a block.
  bool AtByte26();
  // Once the input has ended at a byte 26: reads on to the physical end and
  // returns the number of lines that stand after the byte 26, by the line
  // ends above, a last line without a line end included. The rest of the
  // byte 26's own line counts as a line when it holds a character other than
  // byte 26, so a byte 26 followed by nothing, by its line end or by more byte
  // 26s (the padding of a last block) leaves 0. After it the input is at its
  // physical end. 0, reading nothing, when the input has not ended at a byte 26.
  std::size_t CountLinesAfterByte26();

  void Close();

 private:
  bool Fill();  // reads the next block; false at the physical end
  void TakeIdentity();
  [[noreturn]] void Fail(int err);

  SystemCalls& calls_;
  int fd_ = -1;
  bool owned_ = false;  // opened here, so closed here
  TInputLine last_{};   // the line last read
  bool noteNonDigits_ = false;
  TFileIdentity identity_;
  bool regular_ = false;
  std::array<std::int64_t, 5> stamp_{};  // size, modification and change times
  std::int64_t start_ = -1;              // the file offset of offset 0; -1 until known
  bool physicalEnd_ = false;
  std::uint64_t consumed_ = 0;  // bytes read before the block in the buffer
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  std::size_t blockSize_;
  std::vector<char> buffer_;  // a block and a few bytes that the line scan may read
  std::array<char, MaxInputLine + 1> line_{};  // the retained characters and a NUL
};

// How an output's lines end.
enum class TLineEnd : unsigned char { CrLf, Lf };

class OutputTextFile {
 public:
  // With `inProgress`, the file is recorded there while the run has made or
  // emptied it and not yet finished it (output_in_progress.h). A full block
  // is `blockSize` bytes (at least 1).
  explicit OutputTextFile(SystemCalls& calls = RealSystemCalls(),
                          TOutputInProgress* inProgress = nullptr,
                          std::size_t blockSize = TextBufferSize);
  ~OutputTextFile();
  OutputTextFile(const OutputTextFile&) = delete;
  OutputTextFile& operator=(const OutputTextFile&) = delete;

  // Creates the file in place, or empties an existing one (the window's
  // way). Refused before anything is touched, whatever another process does
  // to the name meanwhile: a regular file that is one of `refused` (code 32
  // with that refusal's text), an existing regular file with no write
  // permission bit (code 5, even for root), and a file that another run is
  // writing (code 32, "I/O error 32"): the file stays write-locked until
  // Close, Discard or destruction. A file that this run has just made and
  // then finds locked is the other run's: Discard leaves it. Files that are
  // not regular (a terminal, /dev/null, a FIFO) are never refused for being
  // another file of the run. A symbolic link that leads nowhere is followed,
  // and the name it leads to made as a new file. A missing folder on the path
  // gives 3, a folder 5.
  void Create(const std::string& path, std::span<const TRefusedOutput> refused);
  // Makes the file so that `path` names it only once Close succeeds (the
  // command line's way), with Create's refusals, decided on the file that
  // `path` names when the run starts. A new name, or one that a regular file
  // of no other name holds, is written under a temporary name of its own in
  // the same folder (".NAME.XXXXXXXXXXXX.tmp", made exclusively), which Close
  // renames over `path`; a file that the name held keeps its owner, group
  // and permission bits in the new one, stays write-locked until then and is
  // left as it was by every failure. A symbolic link that leads nowhere is
  // followed, and the name it leads to made this way. Written in place, as
  // Create writes it: a symbolic link to a file, a regular file with other
  // names, and what is not a regular file (a device, a FIFO), where a new
  // file would change what the name means; and an existing file in a folder
  // where no new name can be made (code 5 there). Close refuses, with code
  // 32, a name that another process filled or changed meanwhile: another run
  // of the same name got there first, or the file it held is not the one
  // this run vetted.
  void Replace(const std::string& path, std::span<const TRefusedOutput> refused);
  // Writes to `fd`, which stays open. Refused as Create refuses: a regular
  // file of `refused`, a regular file that another run is writing; a regular
  // file stays write-locked until Close, Discard or destruction.
  void Attach(int fd, std::span<const TRefusedOutput> refused);

  // The file's identity once it is open (for Replace, the new file's), and
  // whether it is a regular file.
  TFileIdentity Identity() const noexcept { return identity_; }
  bool IsRegular() const noexcept { return regular_; }
  // Once Close has put a file that Replace made under its name: the file
  // that the name held before.
  std::optional<TFileIdentity> Replaced() const noexcept { return committedOver_; }
  // The bytes that reached the file in completed writes.
  std::uint64_t BytesWritten() const noexcept { return static_cast<std::uint64_t>(written_); }

  // Writes the characters of `text` and the line end: CR LF unless
  // SetLineEnd chose LF.
  void WriteLine(std::string_view text);
  void SetLineEnd(TLineEnd lineEnd) noexcept {
    lineEnd_[0] = lineEnd == TLineEnd::Lf ? '\n' : '\r';
    lineEndSize_ = lineEnd == TLineEnd::Lf ? 1 : 2;
  }
  // A line built in the buffer itself: LineRoom gives the place for at most
  // `size` characters, where the buffer holds them and the line end without filling,
  // else nullptr (WriteLine then). EndLineInRoom(length) ends the `length`
  // characters written there with the file's line end (CR LF unless
  // SetLineEnd chose LF); the file gets the same bytes through
  // the same writes as from WriteLine. Bytes written there past `length` are
  // no part of the output.
  char* LineRoom(std::size_t size) noexcept {
    return size + lineEndSize_ < buffer_.size() - used_ ? buffer_.data() + used_ : nullptr;
  }
  void EndLineInRoom(std::size_t length) {
    char* const end = buffer_.data() + used_ + length;
    end[0] = lineEnd_[0];
    end[1] = lineEnd_[1];
    used_ += length + lineEndSize_;
    if (flushAtLineEnd_) Flush();
  }

  // Writes what is still in the buffer, puts a file that Replace made under
  // its name, and closes the file (a held descriptor is unlocked instead).
  void Close();

  // Ends the file without keeping what the run wrote, and never by removing
  // a name that the run cannot prove its own: a file that Replace wrote
  // under its temporary name loses that name, once it is seen to be this
  // file, and the file the name held stays as it was; a file made or emptied
  // in place is emptied through its descriptor; a file that the run neither
  // made nor emptied (a held descriptor, a device, a FIFO) is only closed.
  // After a Close that failed once the file had its name, the file is still
  // taken back (opened again by its name, and emptied only if it is the same
  // file); after a Close that succeeded, nothing is done. Reports nothing: it
  // runs on the way out of a failure. The destructor removes a temporary
  // name that no Close or Discard dealt with.
  void Discard() noexcept;

 private:
  TFileStatus TakeStatus(std::span<const TRefusedOutput> refused);
  void RefuseReadOnly(const TFileStatus& status) const;
  void EmptyInPlace();
  void MakeTemporary(const TFileStatus* replaced);
  int OpenTemporary();
  void TakeTemporary(const TFileStatus* replaced);
  bool DanglingLinkTarget(std::string& target);
  void Commit();
  void RemoveTemporary() noexcept;
  void Lock();
  int Unlock(int fd) noexcept;
  void Record() noexcept;
  void Release() noexcept;
  void Put(std::string_view bytes);
  void Flush();
  [[noreturn]] void Fail(int err, TFileOperation operation);

  SystemCalls& calls_;
  TOutputInProgress* inProgress_;
  int fd_ = -1;
  bool owned_ = false;           // opened here, so closed here
  bool madeOrEmptied_ = false;   // a regular file that the run made or emptied
  bool locked_ = false;          // a held descriptor that this file locked
  bool finished_ = false;        // closed, or discarded: nothing more to do
  std::string path_;             // the name written, or the name a dangling link leads to
  std::string temporary_;        // Replace: the new file's own name until Close renames it
  bool temporaryKnown_ = false;  // identity_ is that of the file under temporary_
  TFileStatus made_{};           // ... and its status when it was made
  int renamings_ = 0;            // names that changed while Replace looked at them
  bool replacing_ = false;       // Replace: the new file is to replace one that path_ holds,
  int replacedFd_ = -1;          // ... which stays open and locked until then,
  TFileIdentity replaced_;       // ... and its identity
  std::optional<TFileIdentity> committedOver_;  // replaced_, once Close has replaced it
  TFileIdentity identity_;
  bool regular_ = false;
  bool flushAtLineEnd_ = false;
  off_t written_ = 0;  // bytes that reached the file in completed writes
  // The line end: its first lineEndSize_ characters (a constant-size copy
  // of both is cheaper on the usual path).
  char lineEnd_[2] = {'\r', '\n'};
  std::size_t lineEndSize_ = 2;
  std::size_t used_ = 0;
  std::vector<char> buffer_;
};

}  // namespace vantrel

#endif  // VANTREL_CONVERT_IO_TEXT_FILE_H_

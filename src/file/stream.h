// Byte streams the data file is written to and read from: a memory stream and a file stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tessary::file {

class TStream
{
public:
    virtual ~TStream() = default;

    // Reads up to `count` bytes at the position; returns how many were read (0 at the end).
    virtual std::size_t Read(void *buffer, std::size_t count) = 0;
    // Writes at the position; returns how many bytes the stream took.
    virtual std::size_t Write(const void *buffer, std::size_t count) = 0;
    virtual std::int64_t Position() const = 0;
    virtual void SetPosition(std::int64_t position) = 0;
    virtual std::int64_t Size() const = 0;
    // Cuts or extends the stream; the position stays unless it was past the new end.
    virtual void SetSize(std::int64_t size) = 0;

    // Reads exactly `count` bytes or throws EReadError "Stream read error".
    void ReadBuffer(void *buffer, std::size_t count);
    // Writes exactly `count` bytes or throws EWriteError "Stream write error".
    void WriteBuffer(const void *buffer, std::size_t count);
    // Bytes between the position and the end.
    std::int64_t Remaining() const;
};

class TMemoryStream : public TStream
{
public:
    TMemoryStream() = default;

    explicit TMemoryStream(std::string bytes)
        : m_data(std::move(bytes))
    {}

    std::size_t Read(void *buffer, std::size_t count) override;
    std::size_t Write(const void *buffer, std::size_t count) override;

    std::int64_t Position() const override { return static_cast<std::int64_t>(m_position); }

    void SetPosition(std::int64_t position) override;

    std::int64_t Size() const override { return static_cast<std::int64_t>(m_data.size()); }

    void SetSize(std::int64_t size) override;

    const std::string &Data() const { return m_data; }

    // Test seam: refuse writes once the stream holds `limit` bytes (a full disk).
    void SetWriteLimit(std::size_t limit) { m_writeLimit = limit; }

private:
    std::string m_data;
    std::size_t m_position = 0;
    std::size_t m_writeLimit = static_cast<std::size_t>(-1);
};

enum class TFileMode {
    fmCreate,         // create (readable and writable by the owner only), or empty an existing
                      // file; read and write
    fmOpenRead,       // an existing file, reading only
    fmOpenReadWrite,  // an existing file, reading and writing
};

class TFileStream : public TStream
{
public:
    // Throws EFCreateError "Cannot create file \"%s\". %s" (fmCreate) or EFOpenError "Cannot open
    // file \"%s\". %s" with the full path and the system's reason. A folder is refused.
    TFileStream(const std::string &path, TFileMode mode);
    ~TFileStream() override;
    TFileStream(const TFileStream &) = delete;
    TFileStream &operator=(const TFileStream &) = delete;

    std::size_t Read(void *buffer, std::size_t count) override;
    std::size_t Write(const void *buffer, std::size_t count) override;
    std::int64_t Position() const override;
    void SetPosition(std::int64_t position) override;
    std::int64_t Size() const override;
    void SetSize(std::int64_t size) override;

    // Forces the written bytes to the disk; throws EWriteError when the system refuses.
    void Sync();
    // Closes the file; throws EWriteError when closing reports a failed write. Idempotent.
    void Close();

    const std::string &FileName() const { return m_path; }

    // The open file's descriptor, for mapping it; -1 once closed.
    int Handle() const { return m_fd; }

private:
    std::string m_path;
    int m_fd = -1;
    std::size_t m_unsubmitted = 0;  // bytes written since the disk was last asked to start
};

}  // namespace tessary::file

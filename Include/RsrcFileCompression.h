// RsrcFileCompression: the zlib buffers of a container's compressed resources. Each resource is one
// zlib stream (header and Adler-32 trailer). Plain bytes collect in an 8,192-byte buffer; the
// compressed side moves through a buffer of half that size.
#pragma once

#include <zlib.h>

class RsrcFileCompression {
public:
    explicit RsrcFileCompression(unsigned int size);    // decompressing
    RsrcFileCompression(unsigned int size, int level);  // compressing at `level`
    ~RsrcFileCompression();
    RsrcFileCompression(const RsrcFileCompression&) = delete;
    RsrcFileCompression& operator=(const RsrcFileCompression&) = delete;

    bool IsValid() const { return m_fStreamReady != 0; }

    // Plain buffer: copies out from the read position / in at the fill count.
    unsigned int Read(unsigned char* buffer, unsigned int size);
    unsigned int Write(const unsigned char* data, unsigned int size);

    // One deflate step over the plain buffer's filled part into the compressed buffer:
    // 1 at once when the plain buffer is empty; -8 on a zlib error; 2 when the compressed buffer
    // is full; 0 when input remains; else 1 (3 when finishing: the stream has ended).
    int Compress(bool finish);
    // One inflate step from the compressed buffer into the plain buffer: 1 at once when the
    // compressed buffer is empty; -8 on a zlib error; bit 0 when all compressed input was consumed,
    // bit 1 when the plain buffer is full or the stream has ended.
    int Decompress();

    void ResetBuffer();
    void ResetCompressedBuffer();
    void ResetCompression();
    void SetCompressionBufferSize(unsigned int size);

    // Starts a deflate pass over the plain buffer's filled part.
    void BeginCompressInput();
    // Starts an inflate pass into the empty plain buffer.
    void BeginDecompressOutput();

    bool PlainEmpty() const { return m_dwPos >= m_dwFill; }
    bool PlainFull() const { return m_dwFill >= m_dwSize; }
    unsigned int CompressedFill() const;
    unsigned char* CompressedBuffer() const { return m_pbCompressed; }
    unsigned int CompressedCapacity() const { return m_dwCompressMax; }
    bool InputConsumed() const { return m_Stream.avail_in == 0; }
    bool StreamEnded() const { return m_fStreamEnd != 0; }

private:
    z_stream m_Stream;
    int m_fCompressing;
    unsigned char* m_pbBuffer = nullptr;
    unsigned int m_dwPos = 0;
    unsigned int m_dwFill = 0;
    unsigned int m_dwSize = 0;
    unsigned char* m_pbCompressed = nullptr;
    unsigned int m_dwCompressPos = 0;
    unsigned int m_dwCompressFill = 0;
    unsigned int m_dwCompressMax = 0;
    int m_fStreamReady = 0;
    int m_fStreamEnd = 0;
};

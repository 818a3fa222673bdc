#include "Include/RsrcFileCompression.h"

#include <cstring>

#include "Include/ThreadSafe.h"

RsrcFileCompression::RsrcFileCompression(unsigned int size) : m_fCompressing(0) {
    std::memset(&m_Stream, 0, sizeof(m_Stream));
    m_Stream.zalloc = ZlibAlloc;
    m_Stream.zfree = ZlibFree;
    m_dwSize = size;
    m_dwCompressMax = size / 2;
    m_pbBuffer = new unsigned char[m_dwSize];
    m_pbCompressed = new unsigned char[m_dwCompressMax];
    m_fStreamReady = inflateInit(&m_Stream) == Z_OK;
    BeginDecompressOutput();
}

RsrcFileCompression::RsrcFileCompression(unsigned int size, int level) : m_fCompressing(1) {
    std::memset(&m_Stream, 0, sizeof(m_Stream));
    m_Stream.zalloc = ZlibAlloc;
    m_Stream.zfree = ZlibFree;
    m_dwSize = size;
    m_dwCompressMax = size / 2;
    m_pbBuffer = new unsigned char[m_dwSize];
    m_pbCompressed = new unsigned char[m_dwCompressMax];
    m_fStreamReady = deflateInit(&m_Stream, level) == Z_OK;
    ResetCompressedBuffer();
}

RsrcFileCompression::~RsrcFileCompression() {
    if (m_fStreamReady) {
        if (m_fCompressing)
            deflateEnd(&m_Stream);
        else
            inflateEnd(&m_Stream);
    }
    delete[] m_pbBuffer;
    delete[] m_pbCompressed;
}

unsigned int RsrcFileCompression::Read(unsigned char* buffer, unsigned int size) {
    const unsigned int avail = m_dwFill - m_dwPos;
    const unsigned int n = size < avail ? size : avail;
    if (n != 0 && buffer) std::memcpy(buffer, m_pbBuffer + m_dwPos, n);
    m_dwPos += n;
    return n;
}

unsigned int RsrcFileCompression::Write(const unsigned char* data, unsigned int size) {
    const unsigned int room = m_dwSize - m_dwFill;
    const unsigned int n = size < room ? size : room;
    if (n != 0) std::memcpy(m_pbBuffer + m_dwFill, data, n);
    m_dwFill += n;
    return n;
}

void RsrcFileCompression::BeginCompressInput() {
    m_Stream.next_in = m_pbBuffer;
    m_Stream.avail_in = m_dwFill;
}

void RsrcFileCompression::BeginDecompressOutput() {
    m_dwPos = 0;
    m_dwFill = 0;
    m_Stream.next_out = m_pbBuffer;
    m_Stream.avail_out = m_dwSize;
}

int RsrcFileCompression::Compress(bool finish) {
    if (m_dwFill == 0) return 1;
    const int r = deflate(&m_Stream, finish ? Z_FINISH : Z_NO_FLUSH);
    if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR) return -8;
    m_dwCompressFill = m_dwCompressMax - m_Stream.avail_out;
    if (r == Z_STREAM_END) {
        m_fStreamEnd = 1;
        return 3;
    }
    if (m_Stream.avail_out == 0) return 2;
    if (m_Stream.avail_in != 0) return 0;
    return finish ? 0 : 1;  // finishing goes on until the stream ends
}

int RsrcFileCompression::Decompress() {
    if (m_Stream.avail_in == 0) return 1;
    const int r = inflate(&m_Stream, Z_NO_FLUSH);
    if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR) return -8;
    m_dwFill = m_dwSize - m_Stream.avail_out;
    if (r == Z_STREAM_END) m_fStreamEnd = 1;
    int result = 0;
    if (m_Stream.avail_in == 0) result |= 1;
    if (m_Stream.avail_out == 0 || m_fStreamEnd) result |= 2;
    return result;
}

void RsrcFileCompression::ResetBuffer() {
    m_dwPos = 0;
    m_dwFill = 0;
}

void RsrcFileCompression::ResetCompressedBuffer() {
    m_dwCompressPos = 0;
    m_dwCompressFill = 0;
    if (m_fCompressing) {
        m_Stream.next_out = m_pbCompressed;
        m_Stream.avail_out = m_dwCompressMax;
    } else {
        m_Stream.next_in = m_pbCompressed;
        m_Stream.avail_in = 0;
    }
}

void RsrcFileCompression::ResetCompression() {
    if (m_fStreamReady) {
        if (m_fCompressing)
            deflateReset(&m_Stream);
        else
            inflateReset(&m_Stream);
    }
    m_fStreamEnd = 0;
    ResetBuffer();
    ResetCompressedBuffer();
    if (!m_fCompressing) BeginDecompressOutput();
}

void RsrcFileCompression::SetCompressionBufferSize(unsigned int size) {
    // The container never reads more than the compressed buffer holds.
    if (size > m_dwCompressMax) size = m_dwCompressMax;
    m_dwCompressFill = size;
    m_dwCompressPos = 0;
    m_Stream.next_in = m_pbCompressed;
    m_Stream.avail_in = size;
}

unsigned int RsrcFileCompression::CompressedFill() const {
    return m_fCompressing ? m_dwCompressMax - m_Stream.avail_out : m_dwCompressFill;
}

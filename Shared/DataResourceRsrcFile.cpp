// The stream over one resource of a disc container. Kept apart from the stream itself so that
// users of plain and compressed streams do not pull in the disc file.
#include <cstddef>
#include <new>

#include "Include/RsrcFile.h"
#include "Shared/DataResource.h"

DataResource::DataResource(EDataResourceBufferMode mode, RsrcFile* file, int type, unsigned int id,
                           bool offer) {
    Clear();
    m_eMode = mode;
    const int r = file ? file->OpenResource(static_cast<unsigned short>(type),
                                            static_cast<unsigned short>(id), kRsrcAnySection)
                       : RSRC_ERR_NOT_OPEN;
    if (r != RSRC_OK) {
        *m_pdwFlags |= kFlagError | kFlagNotOwned;
        m_iType = r;
        return;
    }
    m_iType = type;
    const int size = file->ResourceSize(-1);
    if (size <= 0) {
        *m_pdwFlags |= kFlagNotOwned;
        file->CloseResource();
        return;
    }
    m_pbBuffer = static_cast<unsigned char*>(::operator new(static_cast<size_t>(size), std::align_val_t(64)));
    unsigned int got = static_cast<unsigned int>(size);
    file->ReadData(m_pbBuffer, &got);
    file->CloseResource();
    // Only what the container delivered is readable: a short file leaves no unread bytes exposed.
    m_dwSize = got;
    if (offer) *m_pdwFlags |= kFlagNotOwned | kFlagOffered;
}

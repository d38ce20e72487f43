// The foundation layer's file functions: byte streams behind plain unsigned handles.
// Handle 0 is never valid. Reads and writes are buffered inside the layer, so a call that
// moves one byte costs no system call.
#ifndef KEXFile_h
#define KEXFile_h

#include "KEXStatsTreeExport.h"
#include "KEXUnicodeString.h"

// Opens the file at *iPath. Mode "r" opens an existing file for reading; "w" creates or
// empties a file for writing (a file it creates is a regular file). Returns 0 and a non-zero
// handle in *oHandle on success; otherwise non-zero, with *oHandle untouched. Both modes take
// regular files, FIFOs and pipes (/dev/stdin, /dev/fd/N); "r" also the null device, and "w"
// every character device (/dev/null, /dev/full, a terminal). Directories, block devices,
// sockets and, for reading, every other character device (/dev/zero would never end) fail.
// A regular file is opened as any open would, so a lease that another process holds on it is
// waited out; a FIFO or pipe never waits for its peer: without a writer it reads as empty,
// without a reader the open fails.
KEXSTATSTREE_EXPORT int KEXFOpen(KEXUnicodeString* iPath, const char* iMode, unsigned int* oHandle);

// Writes out what is buffered and closes the handle. Returns 0 when every byte written
// through the handle reached the file and the close succeeded; non-zero otherwise, and for
// handle 0 or a handle that is not open, on which it does nothing.
KEXSTATSTREE_EXPORT int KEXFClose(unsigned int iHandle);

// Reads up to iCount bytes into oBuffer and stores the number read in *oDone. Returns 0 when
// the read succeeded (at the end of the data it succeeds with 0 bytes read); non-zero for a
// read error (*oDone then counts the bytes read before it), and with *oDone 0 for handle 0
// and a handle that is not open for reading.
KEXSTATSTREE_EXPORT int KEXFRead(unsigned int iHandle, void* oBuffer, unsigned int iCount, unsigned int* oDone);

// Takes iCount bytes from iBuffer and stores the number taken in *oDone. Returns 0 on
// success; non-zero, with *oDone 0, for handle 0, a handle that is not open for writing, and
// once an earlier write through the handle has failed.
KEXSTATSTREE_EXPORT int KEXFWrite(unsigned int iHandle, const void* iBuffer, unsigned int iCount, unsigned int* oDone);

// Returns 1 while data remains to be read through the handle; 0 at the end of the data, for
// handle 0 and for a handle not open for reading; -1 once a read through the handle has met
// an error, so that a caller can tell a cut-short file from a whole one.
KEXSTATSTREE_EXPORT int KEXFEof(unsigned int iHandle);

// Writes out what is buffered for a write handle. Returns 0 when every byte written through
// the handle so far reached the file; non-zero after any write error and for a handle that
// is not open for writing.
KEXSTATSTREE_EXPORT int KEXFFlush(unsigned int iHandle);

#endif

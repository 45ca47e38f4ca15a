/* Exported interface of the album bridge library Qorvix.
 *
 * Strings passed in are null-terminated narrow strings in the platform's narrow encoding and stay
 * owned by the caller. Nothing is ever returned that the library allocated: results are integers,
 * a caller-owned TRegistAlbumCounts record, or XML files written to paths the caller chose (the
 * caller deletes them). No exception ever leaves these functions. Every function may be called
 * from any thread; the library serialises its album application commands. */
#ifndef QORVIX_H
#define QORVIX_H

#include <stdbool.h>
#include <stdint.h>

#if defined(_WIN32)
#if defined(QORVIX_BUILDING_LIBRARY)
#define QORVIX_EXPORT __declspec(dllexport)
#else
#define QORVIX_EXPORT __declspec(dllimport)
#endif
#else
#define QORVIX_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Filled by RegistAlbum; the caller zeroes it before the call. */
typedef struct TRegistAlbumCounts {
  int32_t AllPhotoCount;        /* photo entries read from the request */
  int32_t AlreadyRegistedCount; /* already held by the album application (skipped) */
  int32_t RegistPhotoCount;     /* reported as registered */
  int32_t FailedPhotoCount;     /* reported as failed */
} TRegistAlbumCounts;

/* Progress of RegistAlbum in percent (0..100), called on the library's worker thread, never on
 * the caller's, and only when the value changes. The returned value is ignored. */
typedef bool (*TRegistAlbumCallback)(int32_t AProgress, void* PData);

/* Result codes of RegistAlbum. */
#define QORVIX_REGIST_COMPLETED 0
#define QORVIX_REGIST_NOTHING_TO_REGIST 1
#define QORVIX_REGIST_ABORTED 100
#define QORVIX_REGIST_FAILED 200
#define QORVIX_REGIST_DISK_FULL 201

/* Writes the "KoujiInfo" construction list; 1 = written, 0 = nothing written. */
QORVIX_EXPORT int32_t CreateKoujiInfoXml(const char* xmlPath);
/* Writes the "BksInfo" bookrack list of a construction; 1 = written, 0 = nothing written. */
QORVIX_EXPORT int32_t CreateBksInfoXml(int32_t koujiId, const char* xmlPath);
/* Whether the bookrack holds the album; infos has one classification level per CR LF line. */
QORVIX_EXPORT bool AlbumExists(int32_t koujiId, const char* bksName, const char* albumName,
                               const char* infos);
/* Registers the photos of a "RegistAlbumData" request; blocks until done. */
QORVIX_EXPORT int32_t RegistAlbum(const char* xmlPath, TRegistAlbumCounts* counts,
                                  TRegistAlbumCallback callback, void* callbackData);
/* Starts the album application showing a construction (id <= 0: none). */
QORVIX_EXPORT void BootTesmKouji(int32_t koujiId);
/* Starts the album application showing a bookrack (empty id: none). */
QORVIX_EXPORT void BootTesmBookShelf(const char* bksId);

/* Function types, for callers that bind the exports by name at run time. */
typedef int32_t (*TCreateKoujiInfoXmlFunc)(const char*);
typedef int32_t (*TCreateBksInfoXmlFunc)(int32_t, const char*);
typedef bool (*TAlbumExistsFunc)(int32_t, const char*, const char*, const char*);
typedef int32_t (*TRegistAlbumFunc)(const char*, TRegistAlbumCounts*, TRegistAlbumCallback, void*);
typedef void (*TBootTesmKoujiFunc)(int32_t);
typedef void (*TBootTesmBookShelfFunc)(const char*);

#ifdef __cplusplus
}
#endif

#endif /* QORVIX_H */

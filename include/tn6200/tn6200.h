/* The C interface of libTN6200.so (TN6200.dll on Windows), the service library of the TN6200
 * CDMA handset.
 *
 * A host loads the library, may register once with fnPassPara_Interface (host mode: results go
 * to its result cell, no error window is shown, and the step log is kept), reads the getters,
 * then calls one job function at a time and waits for it to return. Jobs must not overlap in
 * one process.
 *
 * Conventions of every job function:
 * - the first argument is the caller mode: 0 and 1 select the stepped variants and the long
 *   restart wait, 2 and 3 switch the step log off;
 * - the serial functions take the port as a one-hot mask (bit n selects COMn+1; the lowest set
 *   bit counts, no bit selects COM1); the USB, _UPST and data backup functions take a port
 *   index (0 = COM1), the USB functions three more words (the third goes to the progress
 *   window);
 * - strings are UTF-8 (on Windows: the ANSI code page); a NULL string is taken as an empty one; an empty service programming
 *   code stands for the default "482913";
 * - the result is 1 for success. */
#ifndef TN6200_TN6200_H
#define TN6200_TN6200_H

#include "tn6200/export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- registration and getters ---- */

/* With hostMode non-zero, keeps every argument: the result cell, the version text buffer (at
 * least 15 bytes), the step count cell and the two 1000-byte step tables (ten entries of 100
 * bytes: step codes, and durations as "MMSS") must stay valid while the library is loaded.
 * With hostMode 0 nothing changes. Returns 1. */
TN6200_API int fnPassPara_Interface(short hostMode, int* resultCell, char* versionText, int reserved1,
                                    int reserved2, int* stepCountCell, char* stepNames, char* stepTimes,
                                    const char* text1, const char* text2, const char* text3,
                                    const char* scriptFileText, const char* modulePathText, int optionWord,
                                    int scriptValue, int scriptPartMask);

TN6200_API const char* GetModelName_Interface(void);  /* "TN6200" */
TN6200_API const char* GetModelKind_Interface(void);  /* "Tri Mode" */
TN6200_API const char* GetBINVersion_Interface(void); /* "TN62,TN6200" */
TN6200_API short GetSPCAddress_Interface(void);       /* 0 */
TN6200_API int GetPRLItemNum_Interface(void);         /* 5181 */
TN6200_API int GetERIItemNum_Interface(void);         /* 5182 */

/* Not supported by this model: shows "Not Supported!" and returns 1. */
TN6200_API int PIMRead_Interface(short value, int value32, const char* text1, const char* text2);

/* ---- firmware images ---- */

/* Every job looks at the PC files it was given before it sends anything to the handset: a file
 * that is missing, a folder, FIFO or device, empty, larger than its bound (image 4 GiB - 1, PRL
 * 30720 bytes, ERI 65536 bytes, script 64 MiB) or named against the job's rule, a script line
 * that would fail, a missing "brew_script" folder the job needs and an output folder that cannot
 * be written end the job at once with the number its own step would have given. A relative image
 * path names a file in the library's folder (not the host's working folder); the other paths are
 * taken as the system takes them. The wait for a handset to come back after a reset or a flash
 * ends after five minutes (the profile key [Jobs] ReconnectSeconds raises it). */

/* The firmware upgrade. Caller modes 0 and 1: the stepped upgrade (NV items kept, NOR or NAND by
 * the image's size, the step log); other modes: the full upgrade (image name and handset model
 * checked, NV items, file tree and PRLs kept, NOR images only). The NV items read are saved in a
 * full backup file in backupFolder (empty: the library's folder) before anything is flashed;
 * the full upgrade also copies the file tree and PRLs there and removes those copies once they
 * are written back. An empty PRL path restores the handset's own PRLs (full upgrade); an empty
 * script or ERI path skips that step. Returns 1 on success, else 0 with the error number in the
 * result cell (host mode) or the error window. */
TN6200_API int Upgrade_Interface(short callerMode, int reserved, const char* code, const char* imagePath,
                                 const char* scriptPath, const char* prlPath, int prlSlot, const char* backupFolder,
                                 char flag, short portMask);
TN6200_API int UpgradeNew_Interface(short callerMode, int reserved, const char* code, const char* imagePath,
                                    const char* scriptPath, const char* prlPath, int prlSlot,
                                    const char* backupFolder, char flag, short portMask, const char* eriPath);
TN6200_API int UpgradeUSB_Interface(short callerMode, int reserved, const char* code, const char* imagePath,
                                    const char* scriptPath, const char* prlPath, int prlSlot,
                                    const char* backupFolder, char flag, short portIndex, const char* eriPath,
                                    short word1, short word2, short word3);
/* The board download: the stepped upgrade's steps for a bare board, with the test tone and the
 * Brew content for NOR images; no reset at the end. */
TN6200_API int BoardDownload_Interface(short callerMode, int reserved, const char* code, const char* imagePath,
                                       const char* scriptPath, const char* prlPath, int prlSlot,
                                       const char* backupFolder, char flag, short portMask);
TN6200_API int BoardDownloadUSB_Interface(short callerMode, int reserved, const char* code, const char* imagePath,
                                          const char* scriptPath, const char* prlPath, int prlSlot,
                                          const char* backupFolder, char flag, short portIndex,
                                          const char* eriPath, short word1, short word2, short word3);
/* The BIN download: NV items read (and saved in a full backup file in the library's folder),
 * the image flashed, the NV items written back, a reset. */
TN6200_API int BINDownload_Interface(short callerMode, const char* text, const char* code, const char* imagePath,
                                     char flag, short portMask);
TN6200_API int BINDownloadUSB_Interface(short callerMode, const char* text, const char* code,
                                        const char* imagePath, char flag, short portIndex, short word1, short word2,
                                        short word3);

/* ---- PRL ---- */

/* Writes the PRL file into NAM 1 (slot 0), NAM 2 (slot 1) or both (2 or -1), then resets the
 * handset. An empty path writes nothing and only resets. */
TN6200_API int PRLWrite_Interface(short callerMode, const char* text, const char* code, const char* prlPath,
                                  int slot, short portMask);
TN6200_API int PRLWriteUSB_Interface(short callerMode, const char* text, const char* code, const char* prlPath,
                                     int slot, short portIndex, short word1, short word2, short word3);
/* Reads the PRL of NAM slot nam (0 = NAM 1) into the file; the handset stays offline. */
TN6200_API int PRLRead_Interface(short callerMode, const char* text, const char* code, const char* prlPath,
                                 int nam, short portMask);
TN6200_API int PRLReadUSB_Interface(short callerMode, const char* text, const char* code, const char* prlPath,
                                    int nam, short portIndex, short word1, short word2, short word3);

/* ---- ERI (the roaming indicator file "/eri/eri.bin") ---- */

/* Writes the PC file into the handset, then resets it. */
TN6200_API int ERIWrite_Interface(short callerMode, int value, const char* code, const char* eriPath, short portMask);
TN6200_API int ERIWriteUSB_Interface(short callerMode, int value, const char* code, const char* eriPath,
                                     short portIndex, short word1, short word2, short word3);
/* Reads the handset's ERI into the PC file; the handset stays offline. */
TN6200_API int ERIRead_Interface(short callerMode, int value, const char* code, const char* eriPath, short portMask);
TN6200_API int ERIReadUSB_Interface(short callerMode, int value, const char* code, const char* eriPath,
                                    short portIndex, short word1, short word2, short word3);

/* ---- NV editor: serves the editor's page until the operator leaves it; 1 after Exit, else 0
   (the error number in the result cell or the error window: 707000 when the editor ended
   otherwise, 701000/702000 + r when the handset could not be read) ---- */
TN6200_API int NVEdit_Interface(short callerMode, int value, const char* code, short portMask);
TN6200_API int NVEditUSB_Interface(short callerMode, int value, const char* code, short portIndex, short word1,
                                   short word2, short word3);

/* ---- NV script download (the carrier job) ----
 *
 * Prepares a handset for a carrier: DM mode and the service code; with caller mode 0 or 1 the
 * user's data is erased (phone book or, with settings flag A, everything but the lifetime call
 * timers; messages, calendar, alarms, downloaded media); the PRL (when prlPath is not empty, into
 * the NAMs the option selects) and the ERI (when eriPath is not empty); the Brew content from the
 * "brew_script" folder beside the script (when the handset's is not current); the Brew key files
 * and the NV script; then a reset. Without a registered host the success window may start the
 * job again for the next handset. A registered host with bit 3 of its option word and caller
 * mode 0 or 1 gets 0 at once when a text its script part mask requires (0x20 its script folder
 * text, 0x10 the PRL, 0x08 the ERI, 0x02 the script) is empty or "NULL". */
TN6200_API int SCRDownload_Interface(short callerMode, int value, const char* code, const char* scriptPath,
                                     const char* prlPath, int option, short portMask);
TN6200_API int SCRDownloadNew_Interface(short callerMode, int value, const char* code, const char* scriptPath,
                                        const char* prlPath, int option, short portMask, const char* eriPath);
TN6200_API int SCRDownloadUSB_Interface(short callerMode, int value, const char* code, const char* scriptPath,
                                        const char* prlPath, int option, short portIndex, const char* eriPath,
                                        short word1, short word2, short word3);
/* The shortened job: no calibration check and no erase; the Brew key files are written twice. */
TN6200_API int TestSCRDownload_Interface(short callerMode, int value, const char* code, const char* scriptPath,
                                         const char* prlPath, int option, short portMask);
TN6200_API int TestSCRDownloadUSB_Interface(short callerMode, int value, const char* code, const char* scriptPath,
                                            const char* prlPath, int option, short portIndex, const char* eriPath,
                                            short word1, short word2, short word3);

/* ---- NV backup file ---- */

/* Writes an NV backup file into the handset: the file is chosen in an open dialog (a full backup
 * file of 26300 bytes restores every item it holds, a calibration backup file of 22952 bytes the
 * calibration items but the ESN), then the handset is reset. A cancelled dialog ends the job with
 * success; a file of another size or with broken contents is refused with a message and 0. */
TN6200_API int BackupFileWrite_Interface(short callerMode, int value, const char* code, short portMask);
TN6200_API int BackupFileWriteUSB_Interface(short callerMode, int value, const char* code, short portIndex,
                                            short word1, short word2, short word3);

/* ---- silent jobs: no window, the result cell untouched; 1 on success, else 0 ---- */

TN6200_API int EriRead_UPST_Interface(short callerMode, const char* code, const char* eriPath, short portIndex);
/* Without a reset afterwards; uses the code an earlier job left (the default "482913" at first). */
TN6200_API int EriWrite_UPST_Interface(short callerMode, const char* code, const char* eriPath, short portIndex);
/* DM mode, the Brew key files and the NV script; no erase, no Brew content, no reset. */
TN6200_API int ScriptDown_UPST_Interface(short callerMode, const char* code, const char* scriptPath, short portIndex);
TN6200_API int ScriptDownUSB_UPST_Interface(short callerMode, const char* code, const char* scriptPath,
                                            short portIndex, short word1, short word2, short word3);
/* Writes a prepared folder into the handset's file system (its files under
 * <folder>/Efs_COM<n>, n the one-based port), resets the handset and connects again. */
TN6200_API int ProvisionWrite_UPST_Interface(short callerMode, const char* code, const char* folder,
                                             short portIndex);
/* Data backup: the NV items into the library's memory and the file system into
 * <folder>/Efs_COM<n> (the handset must be in DM mode already; 0 only when the port does not
 * open), and both back into a handset (0 also when a step failed, after its message). */
TN6200_API int DataBackupRead_Interface(short callerMode, const char* code, const char* folder, short portIndex);
TN6200_API int DataBackupReadUSB_Interface(short callerMode, const char* code, const char* folder, short portIndex,
                                           short word1, short word2, short word3);
TN6200_API int DataBackupWrite_Interface(short callerMode, const char* code, const char* folder, short portIndex);
TN6200_API int DataBackupWriteUSB_Interface(short callerMode, const char* code, const char* folder, short portIndex,
                                            short word1, short word2, short word3);

/* ---- recovery ---- */

/* Refurbish: reads the factory and RF calibration items and the keys (security code, A-key and
 * shared secrets of NAM 1 and 2), saves them in a full NV backup file beside the library (or in
 * the configuration folder), erases the handset's data area, writes them back, then, with a
 * script path, writes the "brew_script" folder beside the script and runs the script. The text
 * argument is not used: the handset's own code or the default unlocks it. Without host mode the
 * success window may start the job again for the next handset. */
TN6200_API int Refurbish_Interface(short callerMode, const char* text, const char* scriptPath, short portMask);
TN6200_API int RefurbishUSB_Interface(short callerMode, const char* text, const char* scriptPath, short portIndex,
                                      short word1, short word2, short word3);
/* Silent: no window, the result cell untouched, one handset, the port closed; 1 or 0. */
TN6200_API int Refurbish_UPST_Interface(short callerMode, const char* code, const char* scriptPath,
                                        short portIndex);
TN6200_API int RefurbishUSB_UPST_Interface(short callerMode, const char* code, const char* scriptPath,
                                           short portIndex, short word1, short word2, short word3);
/* Emergency download: writes the image (NAND at 32 MiB and more, else NOR) into a handset that
 * waits in its flash-download mode. 1 on success; a failure's number goes to the result cell in
 * host mode (else the error window) and 0 is returned. */
TN6200_API int Emergency_Interface(short callerMode, int value, const char* text, const char* imagePath, char flag,
                                   short portMask);
TN6200_API int EmergencyUSB_Interface(short callerMode, int value, const char* text, const char* imagePath,
                                      char flag, short portIndex, short word1, short word2, short word3);

/* ---- EFS copies of chosen categories (phone book, messages, media, calendar, ...) ---- */

/* Asks the operator for the categories, then reads them into <pcFolder>/EFS (Read) or writes
 * the chosen folders of <pcFolder>/EFS into the handset (Write), resets it and waits. The port
 * index is the ninth argument; the unnamed arguments are not used. A cancelled choice does
 * nothing and returns 1. 1 on success, else 0 (the number in the result cell in host mode). */
TN6200_API int EFSReadUSB_Interface(short callerMode, int unused1, const char* unused2, const char* pcFolder,
                                    int unused3, int unused4, short unused5, short word1, short portIndex,
                                    short word3);
TN6200_API int EFSWriteUSB_Interface(short callerMode, int unused1, const char* unused2, const char* pcFolder,
                                     int unused3, int unused4, short unused5, short word1, short portIndex,
                                     short word3);

#ifdef __cplusplus
} /* extern "C" */

/* Not supported by this model: shows "Not Supported!" and returns 1. Exported under its C++
 * name (TN6200.dll: under its plain name too). */
TN6200_API int PIMWrite_Interface(short value, char* text, const char* text1, const char* text2,
                                  unsigned short word, short word1, short word2, short word3);
#endif

#endif /* TN6200_TN6200_H */

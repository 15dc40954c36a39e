#pragma once
// The handset's file system as the rest of the handset and the tests reach it.
#include "sim/efs_fs.h"

namespace tn6200::sim {

class VirtualHandset;

// The file tree of a handset (its file-system subsystem is installed at construction).
EfsFileSystem& Efs(VirtualHandset& h);

// Fills an empty file system with what a handset carries when it leaves the factory.
void PopulateFactoryTree(EfsFileSystem& fs);

// The legacy file commands (0x59) and the maker value query (0xFA).
void InstallLegacyFs(VirtualHandset& h);
void InstallMakerQuery(VirtualHandset& h);

} // namespace tn6200::sim

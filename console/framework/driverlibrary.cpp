// SPDX-License-Identifier: MIT
#include "driverlibrary.h"

#include <QFile>

#include <dlfcn.h>
#include <link.h>

DriverLibrary::~DriverLibrary() { unload(); }

bool DriverLibrary::load(const QStringList &candidates) {
    unload();
    for (const QString &candidate : candidates) {
        m_handle = dlopen(QFile::encodeName(candidate).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!m_handle) continue;
        // A path given is the file itself. For a bare name the loader knows
        // where its search found the file; not asked for a path, as a
        // library that cannot be unloaded keeps the path it was first
        // loaded from, which may be gone since.
        link_map *map = nullptr;
        if (candidate.contains('/'))
            m_filePath = candidate;
        else if (dlinfo(m_handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name && *map->l_name)
            m_filePath = QFile::decodeName(map->l_name);
        else
            m_filePath = candidate;
        return true;
    }
    return false;
}

void DriverLibrary::unload() {
    if (m_handle) dlclose(m_handle);
    m_handle = nullptr;
    m_filePath.clear();
}

void *DriverLibrary::function(const QString &name) const {
    if (!m_handle) return nullptr;
    return dlsym(m_handle, name.toLatin1().constData());
}

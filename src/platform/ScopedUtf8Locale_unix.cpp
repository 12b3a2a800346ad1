#include "platform/ScopedUtf8Locale.h"

#include <initializer_list>
#include <locale.h>

namespace platform {

ScopedUtf8Locale::ScopedUtf8Locale()
{
    // C.UTF-8 is built into current C libraries; the others are for older systems.
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
        if (locale_t own = newlocale(LC_CTYPE_MASK, name, locale_t(nullptr))) {
            m_own = own;
            m_previous = uselocale(own);
            return;
        }
    }
}

ScopedUtf8Locale::~ScopedUtf8Locale()
{
    if (!m_own)
        return;
    uselocale(static_cast<locale_t>(m_previous));
    freelocale(static_cast<locale_t>(m_own));
}

} // namespace platform

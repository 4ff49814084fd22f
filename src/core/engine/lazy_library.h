#pragma once
// Shared by the tables of libraries the program loads on first use (libcurl,
// the core decoders' libraries, the TagLib backend module): open the library
// by its versioned soname or path, look its functions up, and say in one
// sentence what failed.
//
// Each table's getter loads once (a function-local static) and never
// unloads: a library that may have started threads is not worth the bytes.

#include <QByteArray>
#include <QString>
#include <initializer_list>
#include <vector>

#include <dlfcn.h>

namespace quira::engine {

// The symbol a header name stands for after macro expansion
// (mpg123_param -> "mpg123_param2"), so the table calls what a linked
// program would.
#define QUIRA_SYMBOL_NAME(fn) QUIRA_SYMBOL_NAME_(fn)
#define QUIRA_SYMBOL_NAME_(fn) #fn
#define QUIRA_RESOLVE(resolver, field, fn) (resolver).resolve(QUIRA_SYMBOL_NAME(fn), &(field))

template <typename Api>
struct LoadedLibrary {
    Api api{};
    bool ok = false;
    QString error;
};

// Opens the first of `sonames` that loads, and looks functions up in it,
// remembering the first one missing.
class LibraryResolver {
public:
    LibraryResolver(std::initializer_list<const char*> sonames, const char* library,
                    const char* users)
        : m_library(QString::fromLatin1(library)), m_users(QString::fromLatin1(users)) {
        QByteArray why;
        for (const char* soname : sonames) {
            if (open(soname, &why)) {
                return;
            }
        }
        setLoadError(why);
    }
    // The same with paths made at run time (a module beside the program).
    LibraryResolver(const std::vector<QByteArray>& paths, const char* library, const char* users)
        : m_library(QString::fromLatin1(library)), m_users(QString::fromLatin1(users)) {
        QByteArray why;
        for (const QByteArray& path : paths) {
            if (open(path.constData(), &why)) {
                return;
            }
        }
        setLoadError(why);
    }

    template <typename Fn>
    void resolve(const char* name, Fn* out) {
        *out = m_handle != nullptr ? reinterpret_cast<Fn>(dlsym(m_handle, name)) : nullptr;
        if (m_handle != nullptr && *out == nullptr && m_missing.isEmpty()) {
            m_missing = QString::fromLatin1(name);
        }
    }

    // True when the library opened and had every function; else `error`
    // says which part failed. `version` names the oldest release that has
    // them all, for the message (" 7.68 or newer").
    bool finish(QString* error, const char* version = "") const {
        if (m_handle == nullptr) {
            *error = m_error;
            return false;
        }
        if (!m_missing.isEmpty()) {
            *error = QStringLiteral("%1 need %2%3; the installed one lacks %4")
                         .arg(m_users, m_library, QString::fromLatin1(version), m_missing);
            return false;
        }
        return true;
    }

private:
    bool open(const char* name, QByteArray* why) {
        m_handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (m_handle != nullptr) {
            return true;
        }
        const char* text = dlerror();
        *why = text != nullptr ? QByteArray(text) : QByteArray(name);
        return false;
    }
    void setLoadError(const QByteArray& why) {
        m_error = QStringLiteral("%1 need %2, which could not be loaded: %3")
                      .arg(m_users, m_library, QString::fromLocal8Bit(why));
    }

    QString m_library;
    QString m_users;
    void* m_handle = nullptr;
    QString m_error;
    QString m_missing;
};

// The table when it loaded, else nullptr with `error` (when given) set.
template <typename Api>
const Api* LoadedApi(const LoadedLibrary<Api>& loaded, QString* error) {
    if (!loaded.ok) {
        if (error != nullptr) {
            *error = loaded.error;
        }
        return nullptr;
    }
    return &loaded.api;
}

}  // namespace quira::engine

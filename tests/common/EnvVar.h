#pragma once
// Sets (or, with a null value, removes) an environment variable for a scope, and puts the old state back.

#include <cstdlib>
#include <string>

class TEnvVar {
public:
    TEnvVar(const char* name, const char* value)
        : m_name(name)
    {
        if (const char* old = std::getenv(name)) {
            m_old = old;
            m_had = true;
        }
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~TEnvVar()
    {
        if (m_had)
            ::setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }
    TEnvVar(const TEnvVar&) = delete;
    TEnvVar& operator=(const TEnvVar&) = delete;

private:
    std::string m_name;
    std::string m_old;
    bool m_had = false;
};

/* Preloaded into the emulated Wine, so that the Wine processes which it starts go through the emulator as well.
   The declarations are spelled out so that no 32-bit development package is needed. */
extern char** environ;
extern int execve(const char* path, char* const* arguments, char* const* environment);
extern char* getenv(const char* name);
extern int strcmp(const char* a, const char* b);
extern char* strrchr(const char* text, int character);
extern int unsetenv(const char* name);

__attribute__((constructor)) static void hide_from_native_programs(void) { unsetenv("LD_PRELOAD"); }

int execv(const char* path, char* const* arguments) {
    const char* name = strrchr(path, '/');
    const int is_wine = name != 0 && strcmp(name, "/wine") == 0;
    return execve(is_wine ? getenv("EMULATED_WINE") : path, arguments, environ);
}

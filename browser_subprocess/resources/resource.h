// Resource identifiers of orvbrowser.exe.
#define IDI_ORVBROWSER 101

// Keeps the window library non-empty while its sources are being written.

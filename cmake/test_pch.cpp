// Carrier of the precompiled test headers.

// The window system's application, shared by JWinApp and the test seams.
#pragma once

// Makes the application on the calling thread when there is none and sets
// it up once: C numbers, font substitutes, prompt hooks, the post waker.
// Answers whether it made one.
bool ensureApplication();
// Undoes the set-up and deletes an application that ensureApplication made.
void destroyApplication();

/*
 * Gives the dialog tests their template ids, one of them for a template that must not exist.
 */
#pragma once

#define IDD_TEST_DIALOG 300
#define IDD_TEST_MISSING 301

#!/bin/sh
# A stand-in installer of the sample disc: it only says hello.
echo "Paint 2.0: nothing to install, this is a sample."

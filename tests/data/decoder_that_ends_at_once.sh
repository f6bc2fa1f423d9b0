#!/bin/sh
# A decoder program that ends at once, as a broken installation's would.
exit 3

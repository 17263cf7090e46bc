namespace cloudemu {}

namespace bl {}

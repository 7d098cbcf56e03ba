// DocumentProcessorApp lands here.

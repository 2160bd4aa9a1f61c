      .Setter(__FILE__, __LINE__, #mock_expr, #call)
